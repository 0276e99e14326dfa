/*
 * Runs a modal Qt file dialog that vets the entered name before it closes. Choose builds the
 * dialog, whose accept override completes the name with the default extension, classifies it with
 * Check, and then either stays open after a warning or a refusal, or stores the path in m_chosen
 * and lets the base class close. Choose reads m_chosen once exec returns and hands back an
 * absolute path with native separators. The user may agree to a new file, but nothing here creates
 * it.
 */
#include "ui/CLogFileChooser.h"

#include "platform/Cp1251.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// The open-file dialog with the checks of the log file chooser: it stays open until the name
// is one the program can use, or the user gives up.
class CLogFileDialog : public QFileDialog {
public:
    CLogFileDialog(QWidget* parent, const QString& initialPath)
        : QFileDialog(parent, QString(), QFileInfo(initialPath).absolutePath()) {
        setOption(QFileDialog::DontUseNativeDialog); // so that its checks are ours
        setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile lets the base accept take a name that does not exist yet; ExistingFile would
        // refuse one the user has just agreed to create.
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(QStringLiteral("fsk"));
        setNameFilters(
            {QStringLiteral("Logged call data (*.fsk)"), QStringLiteral("All files (*.*)")});
        selectFile(QFileInfo(initialPath).fileName());
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) {
            return;
        }
        // The checks run on the completed name, so a typed "calls" is tested, shown and stored as
        // "calls.fsk".
        const QString path = CLogFileChooser::WithDefaultExtension(files.first());
        const QString name = QDir::toNativeSeparators(path);
        switch (CLogFileChooser::Check(path)) {
        case CLogFileChooser::ACCEPTED:
            break;
        case CLogFileChooser::NEEDS_CREATE:
            if (ShowPlain(QMessageBox::Question,
                          ToQt("Файл %1 не существует.\nСоздать его?"_cp).arg(name),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                return;
            }
            break;
        case CLogFileChooser::FOLDER_MISSING:
            ShowPlain(QMessageBox::Warning,
                      ToQt("Путь %1 не существует.\nПроверьте правильность пути."_cp)
                          .arg(QDir::toNativeSeparators(QFileInfo(path).path())));
            return;
        case CLogFileChooser::READ_ONLY:
            ShowPlain(
                QMessageBox::Warning,
                ToQt("Файл %1 доступен только для чтения.\nВыберите другой файл."_cp).arg(name));
            return;
        case CLogFileChooser::NOT_A_FILE:
            return; // a folder: the dialog has opened it
        }
        m_chosen = path;
        QFileDialog::accept();
    }

    QString m_chosen;

private:
    // A file name is shown as it is, never read as markup.
    int ShowPlain(QMessageBox::Icon icon, const QString& text,
                  QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
        QMessageBox box(icon, windowTitle(), text, buttons, this);
        box.setTextFormat(Qt::PlainText);
        return box.exec();
    }
};

} // namespace

bool CLogFileChooser::Choose(QWidget* parent, const QString& initialPath, QString* chosen) {
    CLogFileDialog dialog(parent, initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.m_chosen.isEmpty()) {
        return false;
    }
    *chosen = QDir::toNativeSeparators(QFileInfo(dialog.m_chosen).absoluteFilePath());
    return true;
}

QString CLogFileChooser::WithDefaultExtension(const QString& path) {
    const QFileInfo info(path);
    // A suffix of any kind counts, so "calls.txt" stays as it is while "calls" gets the default
    // one. A folder is left alone so that Check can still recognise it.
    if (path.isEmpty() || info.isDir() || !info.suffix().isEmpty()) {
        return path;
    }
    return path + QStringLiteral(".fsk");
}

CLogFileChooser::EChoice CLogFileChooser::Check(const QString& path) {
    const QFileInfo info(path);
    // The order matters: a folder also exists and would otherwise be judged by its write
    // permission, and a file in a missing folder would otherwise come out as NEEDS_CREATE.
    if (info.isDir()) {
        return NOT_A_FILE;
    }
    if (!QFileInfo(info.absolutePath()).isDir()) {
        return FOLDER_MISSING;
    }
    if (!info.exists()) {
        return NEEDS_CREATE;
    }
    return info.isWritable() ? ACCEPTED : READ_ONLY;
}
