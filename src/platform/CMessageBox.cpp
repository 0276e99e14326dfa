/*
 * Derives the application's title from the executable's name, hands out the box that messages go
 * to and prints messages to a stream. SetDefault() only stores a pointer, which Default() looks up
 * on each call, so a reference obtained earlier does not follow a later change.
 */
#include "platform/CMessageBox.h"

#include "platform/Cp1251.h"
#include "platform/ProgramName.h"

#include <iostream>

namespace {

CMessageBox* g_defaultBox = nullptr; // a front end's own handler, when it has set one

} // namespace

std::string CMessageBox::DefaultAppTitle() {
    std::string name = ProgramName();
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place stays, or ".tool" would end up empty; "app.v2.exe" loses only ".exe".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return Utf8ToCp1251(name);
}

CMessageBox& CMessageBox::Default() {
    static CStderrMessageBox stderrBox;
    return g_defaultBox != nullptr ? *g_defaultBox : stderrBox;
}

void CMessageBox::SetDefault(CMessageBox* box) {
    g_defaultBox = box;
}

CStderrMessageBox::CStderrMessageBox() : CStderrMessageBox(std::cerr) {}

CStderrMessageBox::CStderrMessageBox(std::ostream& out, std::string appTitle)
    : CMessageBox(std::move(appTitle)), m_out(out) {}

void CStderrMessageBox::Show(std::string_view text, std::string_view caption, EIcon) {
    // One line: every run of line breaks becomes one space, trailing ones are dropped.
    std::string line;
    bool pendingSpace = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // Breaks before any text leave no space: "\r\na\r\n\r\nb\n" becomes "a b", as the last
            // pending space is never written.
            pendingSpace = !line.empty();
            continue;
        }
        if (pendingSpace) {
            line += ' ';
            pendingSpace = false;
        }
        line += c;
    }
    m_out << Cp1251ToUtf8(caption) << ": " << Cp1251ToUtf8(line) << std::endl;
}
