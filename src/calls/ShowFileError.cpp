/*
 * Turns a file exception into the message box the user sees. ShowFileError takes its wording from
 * FileErrorText, which looks the cause up and either puts the table text under a line naming the
 * file or falls back on the exception's own message. An empty result from FileErrorCauseText is
 * the one signal for that fallback, and wording and icon both follow it, so they agree.
 */
#include "calls/ShowFileError.h"

#include "platform/Cp1251.h"

#include <array>

namespace {

// The string table from 133 (cause 0) to 147 (cause 14).
constexpr std::array<std::string_view, 15> kCauseTexts = {
    "операция ввода-вывода завершена нормально"_cp,
    "ошибка ввода-вывода (без конкретизации)"_cp,
    "файл не найден"_cp,
    "ошибка в имени пути к файлу"_cp,
    "в системе открыто слишком много файлов"_cp,
    "в доступе к файлу отказано"_cp,
    "попытка использования неправильного указателя на открытый файл"_cp,
    "текущая рабочая директория не может быть удалена"_cp,
    "в главном каталоге нет места для регистрации новых объектов"_cp,
    "ошибка при попытке установки указателя начала записи/считывания"_cp,
    "сбой оборудования"_cp,
    "в совместном доступе к файлу отказано"_cp,
    "попытка обращения к заблокированному сегменту файла"_cp,
    "на диске больше нет места для данных"_cp,
    "обнаружен конец файла"_cp,
};

constexpr std::string_view kHeading = "Ошибка при обращении к файлу "_cp;

// The table has entries for 0 and 14 as well, but this range leaves them out, so they take the
// fallback like an unknown cause.
constexpr int kFirstShownCause = 1;
constexpr int kLastShownCause = 13;

} // namespace

std::string_view FileErrorCauseText(int cause) {
    // The range check must come before the cast below: a cause of -1 would become a huge index.
    if (cause < kFirstShownCause || cause > kLastShownCause) {
        return {};
    }
    return kCauseTexts[static_cast<std::size_t>(cause)];
}

std::string FileErrorFormat(const std::string& path, std::string_view reason) {
    std::string text(kHeading);
    text += Utf8ToCp1251(path);
    text += ":\n";
    text += reason;
    text += "\n\n";
    return text;
}

std::string FileErrorText(const CFileException& e) {
    if (FileErrorCauseText(e.m_cause).empty()) {
        return Utf8ToCp1251(e.GetErrorMessage());
    }
    return FileErrorFormat(e.m_strFileName, FileErrorCauseText(e.m_cause));
}

void ShowFileError(const CFileException& e, CMessageBox& box) {
    // Causes 1 to 13 get the error icon; a cause that falls back on the exception's own message
    // gets the warning icon.
    const bool ownText = !FileErrorCauseText(e.m_cause).empty();
    box.ShowAppMessage(FileErrorText(e),
                       ownText ? CMessageBox::ICON_ERROR : CMessageBox::ICON_WARNING);
}
