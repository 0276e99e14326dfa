// The desktop program's message box: a modal QMessageBox with only an OK button, owned by the
// main window while there is one. The cp1251 text and caption become Unicode here and are shown
// as plain text, never as markup.
#pragma once

#include "platform/CMessageBox.h"

#include <QPointer>
#include <QWidget>

class CQtMessageBox : public CMessageBox {
public:
    explicit CQtMessageBox(std::string appTitle = DefaultAppTitle())
        : CMessageBox(std::move(appTitle)) {}

    void Show(std::string_view text, std::string_view caption, EIcon icon) override;

    // The window that owns the boxes; none gives boxes of their own.
    void SetOwner(QWidget* owner) { m_owner = owner; }

private:
    QPointer<QWidget> m_owner;
};
