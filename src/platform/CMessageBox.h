// Where the core shows a message to the user (a file error, a log it will not touch). The
// desktop program puts a modal message box behind it, the command line standard error, tests a
// recorder. Texts and captions are cp1251, like every text of the system.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CMessageBox {
public:
    enum EIcon { ICON_ERROR, ICON_WARNING, ICON_INFORMATION };

    // appTitle: the caption of the messages the application shows, cp1251.
    explicit CMessageBox(std::string appTitle = DefaultAppTitle())
        : m_appTitle(std::move(appTitle)) {}
    virtual ~CMessageBox() = default;

    // Shows one message and returns when the user has seen it (an OK button).
    virtual void Show(std::string_view text, std::string_view caption, EIcon icon) = 0;

    // Shows a message with the application's title as its caption.
    void ShowAppMessage(std::string_view text, EIcon icon) { Show(text, m_appTitle, icon); }

    const std::string& GetAppTitle() const { return m_appTitle; }
    void SetAppTitle(std::string appTitle) { m_appTitle = std::move(appTitle); }

    // The running executable's file name without its extension, as the application's name.
    static std::string DefaultAppTitle();

    // The handler used when a caller names none: standard error until a front end sets its own.
    static CMessageBox& Default();
    // Makes box the default handler; nullptr returns to standard error. The box must outlive
    // its use as the default.
    static void SetDefault(CMessageBox* box);

private:
    std::string m_appTitle;
};

// Writes each message as one UTF-8 line "caption: text", line breaks shown as spaces.
class CStderrMessageBox : public CMessageBox {
public:
    CStderrMessageBox();
    explicit CStderrMessageBox(std::ostream& out, std::string appTitle = DefaultAppTitle());
    void Show(std::string_view text, std::string_view caption, EIcon icon) override;

private:
    std::ostream& m_out;
};

// Keeps every message shown, for tests.
class CRecordingMessageBox : public CMessageBox {
public:
    struct CMessage {
        std::string text;
        std::string caption;
        EIcon icon;
    };

    explicit CRecordingMessageBox(std::string appTitle = "Ringtrace")
        : CMessageBox(std::move(appTitle)) {}
    void Show(std::string_view text, std::string_view caption, EIcon icon) override {
        m_messages.push_back({std::string(text), std::string(caption), icon});
    }

    std::vector<CMessage> m_messages;
};
