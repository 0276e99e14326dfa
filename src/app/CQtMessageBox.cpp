/*
 * Turns a cp1251 text and caption into Qt strings with bare line feeds, maps the icon and blocks
 * in a modal box until it is dismissed.
 */
#include "app/CQtMessageBox.h"

#include "platform/Cp1251.h"

#include <QMessageBox>

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon QtIconOf(CMessageBox::EIcon icon) {
    switch (icon) {
    case CMessageBox::ICON_ERROR:
        return QMessageBox::Critical;
    case CMessageBox::ICON_WARNING:
        return QMessageBox::Warning;
    case CMessageBox::ICON_INFORMATION:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void CQtMessageBox::Show(std::string_view text, std::string_view caption, EIcon icon) {
    // m_owner is a QPointer: once the owner window is destroyed, data() is null and the box opens
    // without a parent.
    QMessageBox box(QtIconOf(icon), ToQt(caption), ToQt(text), QMessageBox::Ok, m_owner.data());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
