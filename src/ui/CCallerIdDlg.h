// The main window, the program's only top-level window, which the application runs modally
// for the whole life of the process (dialog 102): the serial port selector, the call log path
// with its browse button, the capture switch and the call list. It owns the serial line
// (CComReceiver), the call log file open for appending while capturing and the tray icon.
// Every user action and every received call passes through it, on the user-interface thread.
//
// The application sets the hidden start before the run and saves the log path after it.
#pragma once

#include "capture/CCallSink.h"
#include "capture/CCaptureRoad.h"
#include "net/CBrokerCall.h"
#include "net/CMqttPublisher.h"
#include "net/CMqttSubscriber.h"
#include "platform/CClock.h"
#include "platform/CFile.h"
#include "platform/CProfile.h"
#include "platform/CSerialDevice.h"
#include "receiver/CComReceiver.h"
#include "receiver/CFrameSink.h"
#include "ui/CCallListCommands.h"
#include "ui/CCallListModel.h"
#include "ui/CCallListView.h"
#include "ui/CCallerIdDlgSeams.h"
#include "ui/CImageList.h"
#include "ui/CLogFileChooser.h"
#include "ui/CPortList.h"
#include "ui/CTrayIcon.h"

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCallRec;
class CQtTrayShell;
class QEventLoop;

class CCallerIdDlg : public QDialog,
                     private CFrameSink,
                     private CBrokerCallSink,
                     private CCallSink,
                     private CCallListCommands::CHost {
    Q_OBJECT

public:
    // Dialog template 102 and its controls.
    static constexpr int IDD = 102;
    static constexpr int IDC_PORT = 1000;
    static constexpr int IDC_LOG_FILE = 1002;
    static constexpr int IDC_CAPTURE = 1003;
    static constexpr int IDC_CALL_LIST = 1004;
    static constexpr int IDC_BROWSE = 1005;
    static constexpr int DIALOG_WIDTH = 233, DIALOG_HEIGHT = 139; // dialog units

    // The tray icon's notification for a left double-click on icon 128, which restores the
    // window; a later start of the program asks for the same.
    static constexpr unsigned TRAY_ICON_ID = 128;
    static constexpr long WM_LBUTTONDBLCLK = 0x0203;
    // System commands: the minimise box, and the close box, Alt+F4 or the window menu's Close.
    static constexpr unsigned SC_MINIMIZE = 0xF020;
    static constexpr unsigned SC_CLOSE = 0xF060;
    // lParam of an SC_MINIMIZE that the window system has carried out already.
    static constexpr long MINIMIZED_BY_WINDOW_SYSTEM = -2;

    // Refusals, as the list's commands sound them.
    static constexpr unsigned BEEP_REFUSED_HZ = CCallListCommands::BEEP_REFUSED_HZ;
    static constexpr unsigned BEEP_MS = CCallListCommands::BEEP_MS;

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

    using CSeams = CCallerIdDlgSeams;

    // Reads "Log file" from the profile and constructs the receiver, which reads "COM port" and
    // starts its thread. The profile and the seams' objects must outlive the window.
    CCallerIdDlg(CReadyReport reportReady, CProfile& profile, CSeams seams = {},
                 QWidget* parent = nullptr);
    ~CCallerIdDlg() override;

    // The modal run: initialises the window, shows it and runs it until OnCancel ends the run.
    int DoModal();
    // Initialises the window without a run of its own (a modeless window, in the caller's
    // event loop); the caller shows it.
    bool Create() {
        return OnInitDialog();
    }

    // The tray icon's notification (also a later start's restore request), forwarded to it.
    long OnTrayNotify(unsigned wParam, long lParam);
    // SC_MINIMIZE hides the window in the tray while the serial line is open, else minimises
    // it; SC_CLOSE ends the program's window through OnCancel.
    void OnSysCommand(unsigned nID, long lParam = 0);
    // The end of the desktop session: port and log closed, the log saved as the close box
    // saves it, and the next cancel ends the program.
    void OnEndSession(bool ending);

    // Capture (the check box 1003), the port list (1000) and the browse button (1005).
    void OnCaptureClicked();
    void StopCapture();
    void OnPortSelected();
    void OnBrowseLogFile();
    // A frame from the receiver: wParam is the frame's address; while the port is open it takes
    // the capture road (list, record array, log, balloon). Returns lParam.
    std::intptr_t OnFrameReceived(std::uintptr_t wParam, std::intptr_t lParam);
    // The line's device lost (wParam 1) or back (0) while capturing: the tray's tip says so, and
    // a balloon while the window is in the tray. Returns lParam.
    std::intptr_t OnLineChanged(std::uintptr_t wParam, std::intptr_t lParam);
    // A call from the broker feed: wParam is the call's address; while the feed runs it takes
    // the capture road as a frame of the line does, unless it was taken before. Returns lParam.
    std::intptr_t OnBrokerCall(std::uintptr_t wParam, std::intptr_t lParam);

    // The call log, as the window uses it (over the calls layer).
    void LoadCallLog();
    bool SaveCallLog();
    bool OpenLogForAppend();
    // Adds one row for rec (only read), whose index in the record array is arrayIndex: at the
    // top, or at the end.
    void InsertCallRow(const CCallRec& rec, std::size_t arrayIndex, bool atTop);
    // The same for a record of the given status.
    void InsertCallRow(std::uint8_t status, std::size_t arrayIndex, bool atTop);
    // The row index of the selected row, or -1.
    int GetSelectedRow() const {
        return m_callList.GetSelectedRow();
    }

    // The call list's notifications and commands, carried out by the list's commands
    // (CCallListCommands), which say what each does.
    long OnListRightClick(QPoint ptAction) {
        return m_listCommands.OnListRightClick(ptAction);
    }
    long OnListClick(QPoint ptAction) {
        return m_listCommands.OnListClick(ptAction);
    }
    void OnListCommand(unsigned nID) {
        m_listCommands.OnListCommand(nID);
    }
    void SetRowStatus(int row, std::uint8_t status) {
        m_listCommands.SetRowStatus(row, status);
    }
    void OpenCallDetails(int row) {
        m_listCommands.OpenCallDetails(row);
    }
    const CCallListCommands& ListCommands() const {
        return m_listCommands;
    }
    // A record's status or note was changed: the log is rewritten at the end. Never undone.
    void SetChanged() override {
        m_bChanged = true;
    }
    bool IsChanged() const {
        return m_bChanged;
    }

    // Data exchange: true takes the port box's text and the log field's text into m_strPort and
    // m_strLogFile; false shows them in the controls.
    void UpdateData(bool saveAndValidate);
    // The control number of a widget of the window (one of IDC_...), 0 for anything else.
    int GetDlgCtrlID(const QWidget* widget) const;

    // The controls.
    CPortList& PortBox() {
        return m_portBox;
    }
    QPushButton& BrowseButton() {
        return m_browseButton;
    }
    QPushButton& CaptureButton() {
        return m_captureButton;
    }
    QLineEdit& LogEdit() {
        return m_logEdit;
    }
    CCallListView& CallList() {
        return m_callList;
    }
    const CCallListModel& CallRows() const {
        return m_callModel;
    }
    // The port name as the port box showed it at the last data exchange.
    const std::string& GetShownPort() const {
        return m_strPort;
    }
    // The mirror of the capture switch: on while it is ticked and capture runs.
    bool IsCapturing() const {
        return m_bCapture;
    }
    const CComReceiver& Receiver() const {
        return m_receiver;
    }
    // The line is open: the serial line, or the feed of a port that maps to a broker.
    bool IsLineOpen() const {
        return m_receiver.IsOpen() || m_pFeed != nullptr;
    }
    // The feed while capturing from a port that maps to a broker, else null.
    const CMqttSubscriber* Feed() const {
        return m_pFeed.get();
    }
    // The publisher while capturing with a broker in the store's "Mqtt" section, else null.
    const CMqttPublisher* Publisher() const {
        return m_pPublisher.get();
    }
    // The call log is open for appending.
    bool IsLogOpen() const {
        return m_logFile.IsOpen();
    }
    const CTrayIcon& TrayIcon() const {
        return m_trayIcon;
    }

    // The members, in their order. The application sets m_bStartHidden before the run and
    // reads m_strLogFile after it.
private:
    QIcon m_hIcon;                             // icon 128: the window's icon
    std::unique_ptr<CQtTrayShell> m_pOwnShell; // the desktop's, unless a seam was given
    CTrayIcon m_trayIcon;
    CReadyReport m_reportReady; // where the window reports itself ready
    CPortList m_portBox;
    QPushButton m_browseButton;
    QPushButton m_captureButton;
    QLineEdit m_logEdit;
    std::string m_strPort = "COM1"; // as shown in the port box

public:
    std::string m_strLogFile; // the call log's native path, as shown in the log field
    bool m_bStartHidden = false;

private:
    bool m_bCapture = false;

public:
    bool m_bReallyClose = false; // the next cancel ends the run

private:
    bool m_bChanged = false;
    CProfile& m_profile;
    CComReceiver m_receiver;
    CFile m_logFile; // the call log, open for appending while capturing
    CCallListView m_callList;
    CImageList m_stateImages;

public:
    CCallListModel m_callModel;

signals:
    // F1 with none of Shift, Ctrl and Alt: the help command, which the application handles.
    void HelpRequested();

protected:
    virtual bool OnInitDialog();
    // Enter: by the control that has the focus; the run never ends through it.
    virtual void OnOK();
    // Escape and close requests: minimise, or end the run once m_bReallyClose is set.
    virtual void OnCancel();

    void accept() override {
        OnOK();
    }
    void reject() override {
        OnCancel();
    }
    void done(int result) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The close box (a close from the window system) is SC_CLOSE; any other close request
    // only cancels.
    void closeEvent(QCloseEvent* event) override;
    // A minimise by the window system (the minimise box) is SC_MINIMIZE.
    void changeEvent(QEvent* event) override;

private:
    // The receiver thread's hand-over: the frame is copied into the posted message at once,
    // as the slot is written again once the next frame has been handed over.
    void PostFrameReceived(const CFrameSlot* slot) override;
    void PostLineLost() override;
    void PostLineBack() override;
    // The broker feed's hand-over, as the receiver's.
    void PostBrokerCall(const CBrokerCall& call) override;
    // The capture road's calls: the row goes to the top of the list, and once the call is
    // stored a balloon shows it while the window is in the tray.
    void OnCallArriving(const CCallRec& rec, std::size_t index) override;
    void OnCallStored(const CCallRec& rec, std::size_t index, const CFrameSlot& frame) override;

    // What the list's commands need of the window.
    void TakeControlsData() override {
        UpdateData(true);
    }
    bool IsCaptureChecked() const override {
        return m_captureButton.isChecked();
    }
    bool RewriteLog() override {
        return SaveCallLog();
    }
    void ReloadLog() override {
        LoadCallLog();
    }

    void CreateControls();
    void CreateColumns();
    // Enables the port box and the browse button and makes the log field editable, or the
    // reverse.
    void LockCaptureControls(bool locked);
    void CloseLogFile();
    // Opens the line of the port shown: the serial line, or the feed when the port maps to a
    // broker. False when it does not open.
    bool OpenLine();
    // Publishes the calls of a serial line when the store's "Mqtt" section names a broker, read
    // as capture starts.
    void StartPublishing();

    CLogFileChooser m_ownChooser;
    CLogFileChooser& m_chooser;
    const CClock& m_clock;
    CCaptureRoad m_captureRoad; // after the log file and the clock it uses
    // While capturing: publishes each call when the store's "Mqtt" section has a Url.
    std::unique_ptr<CMqttPublisher> m_pPublisher;
    // While capturing from a port that maps to a broker: the calls published there.
    std::unique_ptr<CMqttSubscriber> m_pFeed;
    std::string m_strLoadedLog; // the log whose records the list shows
    QLabel m_portLabel;
    QLabel m_logLabel;
    QEventLoop* m_pRunLoop = nullptr; // the modal run, while it lasts
    // The call list's commands, with the context menu while it is shown.
    CCallListCommands m_listCommands;
};
