// The file error message: the Russian text of each cause under the line naming the file, the
// standard English report for the causes without a text, the application's title as caption.
#include "calls/ShowFileError.h"

#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(ShowFileErrorTest, CauseTwoShowsTwoLinesAndAnEmptyLine) {
    CRecordingMessageBox box("ringtrace");
    ShowFileError(CFileException(CFileException::FILE_NOT_FOUND, ENOENT, "/home/u/Logged.fsk"),
                  box);
    ASSERT_EQ(box.m_messages.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(box.m_messages[0].text),
              "Ошибка при обращении к файлу /home/u/Logged.fsk:\nфайл не найден\n\n");
    EXPECT_EQ(box.m_messages[0].caption, "ringtrace");
    EXPECT_EQ(box.m_messages[0].icon, CMessageBox::ICON_ERROR);
}

TEST(ShowFileErrorTest, EveryCauseOfTheStringTable) {
    const std::vector<std::string> texts = {
        "ошибка ввода-вывода (без конкретизации)",
        "файл не найден",
        "ошибка в имени пути к файлу",
        "в системе открыто слишком много файлов",
        "в доступе к файлу отказано",
        "попытка использования неправильного указателя на открытый файл",
        "текущая рабочая директория не может быть удалена",
        "в главном каталоге нет места для регистрации новых объектов",
        "ошибка при попытке установки указателя начала записи/считывания",
        "сбой оборудования",
        "в совместном доступе к файлу отказано",
        "попытка обращения к заблокированному сегменту файла",
        "на диске больше нет места для данных",
    };
    for (int cause = 1; cause <= 13; ++cause) {
        SCOPED_TRACE(cause);
        EXPECT_EQ(Cp1251ToUtf8(FileErrorText(CFileException(cause, 0, "f"))),
                  "Ошибка при обращении к файлу f:\n" + texts[static_cast<std::size_t>(cause - 1)] +
                      "\n\n");
    }
}

TEST(ShowFileErrorTest, OtherCausesShowTheStandardReport) {
    for (const int cause : {0, 14, 15, -1}) {
        SCOPED_TRACE(cause);
        CRecordingMessageBox box;
        const CFileException e(cause, 0, "/tmp/x.fsk");
        ShowFileError(e, box);
        ASSERT_EQ(box.m_messages.size(), 1u);
        EXPECT_EQ(box.m_messages[0].text, e.GetErrorMessage());
        EXPECT_EQ(box.m_messages[0].icon, CMessageBox::ICON_WARNING);
        EXPECT_TRUE(FileErrorCauseText(cause).empty());
    }
    EXPECT_EQ(CFileException(CFileException::END_OF_FILE, 0, "/tmp/x.fsk").GetErrorMessage(),
              "An attempt was made to access /tmp/x.fsk past its end.");
}

TEST(ShowFileErrorTest, FileNameIsShownInTheSystemEncoding) {
    // A UTF-8 path with Cyrillic letters reads correctly once the message is shown.
    const std::string text = FileErrorText(CFileException(2, ENOENT, "/home/u/Звонки.fsk"));
    EXPECT_EQ(Cp1251ToUtf8(text),
              "Ошибка при обращении к файлу /home/u/Звонки.fsk:\nфайл не найден\n\n");
}

} // namespace
