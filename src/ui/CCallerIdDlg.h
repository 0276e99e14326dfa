// The main window, the program's only top-level window, which the application runs modally
// for the whole life of the process. It owns the serial line (CComReceiver) and reads the call
// log path from the settings; the application sets the hidden start before the run and saves
// the log path after it.
//
// This is the window's frame as the application needs it: construction, the modal run, the
// ready report, restoring, the close and session-end rules and F1. The controls, the call list,
// the tray icon and capture are the window's own work and fill this class.
#pragma once

#include "platform/CProfile.h"
#include "receiver/CComReceiver.h"

#include <QDialog>

#include <functional>
#include <string>

class CCallerIdDlg : public QDialog {
    Q_OBJECT

public:
    // The tray icon's notification for a left double-click on icon 128, which restores the
    // window; a later start of the program asks for the same.
    static constexpr unsigned TRAY_ICON_ID = 128;
    static constexpr long WM_LBUTTONDBLCLK = 0x0203;
    // System commands: the minimise box, and the close box, Alt+F4 or the window menu's Close.
    static constexpr unsigned SC_MINIMIZE = 0xF020;
    static constexpr unsigned SC_CLOSE = 0xF060;

    // The window's setting: the call log's path, relative to the working directory by default.
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kLogFileKey = "Log file";
#ifdef _WIN32
    static constexpr const char* kLogFileDefault = ".\\Logged.fsk";
#else
    static constexpr const char* kLogFileDefault = "./Logged.fsk";
#endif

    // Called once by the window's initialisation, when a later start may restore it.
    using CReadyReport = std::function<void(CCallerIdDlg&)>;

    // Reads "Log file" from the profile and constructs the receiver, which reads "COM port" and
    // starts its thread. The profile must outlive the window.
    CCallerIdDlg(CReadyReport reportReady, CProfile& profile, QWidget* parent = nullptr);
    ~CCallerIdDlg() override;

    // The modal run: initialises the window and runs it until OnCancel ends the run.
    int DoModal();

    // The tray icon's notification: a left double-click (lParam 515) takes the window out of
    // the tray, shows and raises it. Anything else is ignored and returns -1.
    long OnTrayNotify(unsigned wParam, long lParam);
    // SC_CLOSE ends the program's window through OnCancel.
    void OnSysCommand(unsigned nID, long lParam = 0);
    // The end of the desktop session: the port is closed and the next cancel ends the program.
    void OnEndSession(bool ending);

    CProfile& m_profile;
    CReadyReport m_reportReady; // where the window reports itself ready
    std::string m_strPort = "COM1";
    std::string m_strLogFile; // the call log's native path, as shown in the log field
    bool m_bStartHidden = false;
    bool m_bCapture = false;
    bool m_bReallyClose = false;
    bool m_bChanged = false;
    CComReceiver m_receiver;

signals:
    // F1 with none of Shift, Ctrl and Alt: the help command, which the application handles.
    void HelpRequested();

protected:
    virtual bool OnInitDialog();
    // Enter: the modal run never ends through it.
    virtual void OnOK();
    // Escape and close requests: minimise, or end the run once m_bReallyClose is set.
    virtual void OnCancel();

    void accept() override {
        OnOK();
    }
    void reject() override {
        OnCancel();
    }
    void keyPressEvent(QKeyEvent* event) override;
    // The close box (a close from the window system) is SC_CLOSE; any other close request
    // only cancels.
    void closeEvent(QCloseEvent* event) override;
};
