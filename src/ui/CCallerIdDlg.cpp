#include "ui/CCallerIdDlg.h"

#include "audio/LineDevices.h"
#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "calls/CallLog.h"
#include "calls/ShowFileError.h"
#include "net/MqttUrl.h"
#include "platform/Beep.h"
#include "platform/BeepTone.h"
#include "platform/CPortMap.h"
#include "platform/Cp1251.h"
#include "ui/CDialogUnits.h"
#include "ui/CQtTrayShell.h"
#include "ui/CWindowMessage.h"
#include "ui/ProfilePublisher.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

// The tray's tip and the balloon's title.
constexpr std::string_view kTrayTitle = "Определитель номера"_cp;
// The tip while the line's device is lost, and the balloons of its loss and return.
constexpr std::string_view kLineLostTip = "Определитель номера: линия потеряна"_cp;
constexpr std::string_view kLineLost = "Линия потеряна"_cp;
constexpr std::string_view kLineBack = "Линия восстановлена"_cp;
// The sample text whose width, with a margin, is the width of the date column.
constexpr const char* kDateSample = "DD.MM.YYYY_HH:MI";
constexpr int kPictureColumnWidth = 20;
constexpr int kStatusPictureSize = 16;
const QColor kStatusMaskColour(0x80, 0x80, 0x80);
// The height of the port box with its list open, in dialog units.
constexpr int kPortListHeight = 57;

// The display bell, rung from the tone player's thread when no tone could be played.
void RingDisplayBell() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    }
}

} // namespace

CCallerIdDlg::CCallerIdDlg(CReadyReport reportReady, CProfile& profile, CSeams seams,
                           QWidget* parent)
    : QDialog(parent), m_hIcon(LoadIconResource(IDI_MAINFRAME)),
      m_pOwnShell(seams.shell == nullptr ? std::make_unique<CQtTrayShell>() : nullptr),
      m_trayIcon(seams.shell != nullptr ? *seams.shell : *m_pOwnShell),
      m_reportReady(std::move(reportReady)), m_profile(profile),
      m_receiver(profile, seams.port ? std::move(seams.port) : MakeLineDevice()),
      m_callModel(g_callRecs, m_stateImages),
      m_chooser(seams.chooser != nullptr ? *seams.chooser : m_ownChooser),
      m_clock(seams.clock != nullptr ? *seams.clock : CClock::System()),
      m_captureRoad(g_callRecs, m_logFile, m_clock),
      m_listCommands(*this, m_callList, m_callModel, m_clock) {
    m_captureRoad.AddSink(this);
    m_strLogFile = m_profile.GetProfileString(kSettingsSection, kLogFileKey, kLogFileDefault);
    ProcessTonePlayer().SetBell(RingDisplayBell);
    CreateControls();
    // Ready from the start, so that a restore request reaches the window whenever it comes.
    m_trayIcon.Init(this, TRAY_ICON_ID, WM_TRAYNOTIFY, kTrayTitle.data());
}

CCallerIdDlg::~CCallerIdDlg() {
    m_pFeed.reset();
    if (m_pPublisher) {
        m_captureRoad.RemoveSink(m_pPublisher.get());
        m_pPublisher.reset();
    }
    m_receiver.SetNotifyWnd(nullptr);
    ProcessTonePlayer().SetBell({});
}

void CCallerIdDlg::CreateControls() {
    setWindowTitle(ToQt("FSK-определитель номера"_cp));
    // A title bar with the window menu, the minimise box and the close box, no maximise box, a
    // fixed frame, in the taskbar. Customised: the window system gets exactly these, never its
    // defaults for a top-level window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(CDialogUnits::DialogFont(10, true));
    const CDialogUnits du(font());
    setFixedSize(du.Size(DIALOG_WIDTH, DIALOG_HEIGHT));

    // In the template's order, which is also the order of the tab stops.
    m_portBox.setParent(this);
    m_portBox.setGeometry(du.X(46), du.Y(7), du.X(34), m_portBox.sizeHint().height());
    m_portBox.setMaxVisibleItems(
        std::max(1, (du.Y(kPortListHeight) - m_portBox.height()) / std::max(1, du.BaseY())));

    m_logEdit.setParent(this);
    m_logEdit.setGeometry(du.Rect(138, 7, 77, 12));

    m_captureButton.setParent(this);
    m_captureButton.setText(ToQt("Запись журнала входящих вызовов (Alt+&S)"_cp));
    m_captureButton.setCheckable(true);
    m_captureButton.setAutoDefault(false);
    m_captureButton.setGeometry(du.Rect(7, 20, 219, 16));

    m_portLabel.setParent(this);
    m_portLabel.setText(ToQt("COM-порт:"_cp));
    m_portLabel.setGeometry(du.Rect(7, 9, 36, 9));
    m_logLabel.setParent(this);
    m_logLabel.setText(ToQt("Файл журнала:"_cp));
    m_logLabel.setGeometry(du.Rect(83, 9, 52, 9));
    for (QLabel* label : {&m_portLabel, &m_logLabel}) {
        label->setTextFormat(Qt::PlainText);
    }

    m_browseButton.setParent(this);
    m_browseButton.setAutoDefault(false);
    m_browseButton.setGeometry(du.Rect(214, 7, 12, 12));

    m_callList.setParent(this);
    m_callList.setGeometry(du.Rect(7, 37, 219, 94));
    m_callList.setModel(&m_callModel);
    m_callList.SetRowHeight(std::max(QFontMetrics(m_callList.font()).height(), kStatusPictureSize) +
                            2);

    setTabOrder(&m_portBox, &m_logEdit);
    setTabOrder(&m_logEdit, &m_captureButton);
    setTabOrder(&m_captureButton, &m_browseButton);
    setTabOrder(&m_browseButton, &m_callList);

    connect(&m_browseButton, &QPushButton::clicked, this, &CCallerIdDlg::OnBrowseLogFile);
    connect(&m_captureButton, &QPushButton::clicked, this, &CCallerIdDlg::OnCaptureClicked);
    connect(&m_portBox, &QComboBox::activated, this, &CCallerIdDlg::OnPortSelected);
    connect(&m_portBox, &CPortList::EnterPressed, this, &CCallerIdDlg::OnOK);
    connect(&m_callList, &CCallListView::ListClicked, this, &CCallerIdDlg::OnListClick);
    connect(&m_callList, &CCallListView::ListRightClicked, this, &CCallerIdDlg::OnListRightClick);
}

int CCallerIdDlg::DoModal() {
    OnInitDialog();
    show();
    QEventLoop loop;
    m_pRunLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_pRunLoop = nullptr;
    return result();
}

void CCallerIdDlg::done(int result) {
    QDialog::done(result);
    if (m_pRunLoop != nullptr) {
        m_pRunLoop->exit(result);
    }
}

bool CCallerIdDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_hIcon);
    if (m_reportReady) {
        m_reportReady(*this); // from now on a later start can restore this window
    }
    m_portBox.FillPortList(CPortMap(m_profile));
    m_browseButton.setIcon(LoadIconResource(IDI_FOLDER));
    m_strPort = m_receiver.GetPortName();
    m_portBox.SelectPort(m_strPort);
    m_logEdit.setText(QString::fromStdString(m_strLogFile));
    m_receiver.SetNotifyWnd(this);
    m_stateImages.Create(LoadBitmapResource(IDB_STATUS), kStatusPictureSize, kStatusMaskColour);
    CreateColumns();
    m_callList.SetHoverTime(CCallListView::DEFAULT_HOVER_TIME_MS);
    LoadCallLog();
    if (m_callModel.GetItemCount() > 0) {
        m_callList.SetSelectionMark(0);
    }
    if (!m_bStartHidden) {
        return true;
    }
    if (m_strPort.empty()) {
        m_portBox.setFocus();
        return true;
    }
    if (m_strLogFile.empty()) {
        m_logEdit.setFocus();
        return true;
    }
    m_captureButton.setChecked(true);
    OnCaptureClicked();
    if (m_captureButton.isChecked() && IsLineOpen()) {
        // Hides the window in the tray once it has been shown.
        PostWindowMessage(this, WM_SYSCOMMAND, SC_MINIMIZE, -1);
    }
    return true;
}

void CCallerIdDlg::CreateColumns() {
    const int w = QFontMetrics(m_callList.font()).horizontalAdvance(QLatin1String(kDateSample));
    const int clientWidth = m_callList.width() - 2 * m_callList.frameWidth();
    m_callModel.SetColumnCaption(0, QString());
    m_callModel.SetColumnCaption(1, ToQt("Дата, время"_cp));
    m_callModel.SetColumnCaption(2, ToQt("Вызывающий аб-т"_cp));
    m_callList.setColumnWidth(0, kPictureColumnWidth);
    m_callList.setColumnWidth(1, w + 4);
    m_callList.setColumnWidth(2, clientWidth - w - 24);
}

void CCallerIdDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strLogFile = m_logEdit.text().toStdString();
        m_strPort = m_portBox.currentText().toStdString();
        return;
    }
    m_logEdit.setText(QString::fromStdString(m_strLogFile));
    m_portBox.SelectPort(m_strPort);
}

int CCallerIdDlg::GetDlgCtrlID(const QWidget* widget) const {
    if (widget == nullptr) {
        return 0;
    }
    if (widget == &m_portBox || widget == m_portBox.lineEdit()) {
        return IDC_PORT;
    }
    if (widget == &m_logEdit) {
        return IDC_LOG_FILE;
    }
    if (widget == &m_captureButton) {
        return IDC_CAPTURE;
    }
    if (widget == &m_browseButton) {
        return IDC_BROWSE;
    }
    if (widget == &m_callList || widget == m_callList.viewport()) {
        return IDC_CALL_LIST;
    }
    return 0;
}

void CCallerIdDlg::LoadCallLog() {
    m_callModel.BeginUpdate();
    m_callModel.DeleteAllItems();
    ::LoadCallLog(m_strLogFile, g_callRecs, {}, CMessageBox::Default(), m_clock);
    // Each loaded record gets its row at the top, so the newest ends up first.
    m_callModel.InsertRecordRows(0);
    m_callModel.EndUpdate();
    m_strLoadedLog = m_strLogFile;
}

bool CCallerIdDlg::SaveCallLog() {
    // The records are written back to the log they came from, whatever path the log field
    // has been given since: another log at that path is never overwritten with them.
    return ::SaveCallLog(m_strLoadedLog, g_callRecs, m_bChanged);
}

bool CCallerIdDlg::OpenLogForAppend() {
    if (m_logFile.IsOpen()) {
        return true;
    }
    bool repaired = false;
    if (!::OpenLogForAppend(m_strLogFile, m_logFile, CMessageBox::Default(), nullptr, &repaired)) {
        return false;
    }
    // The repair brought back the calls that stood behind the damage: the list shows them,
    // unless notes or marks not yet written would be lost with the reload (the rewrite at the
    // end keeps those calls all the same).
    if (repaired && !m_bChanged && m_strLoadedLog == m_strLogFile) {
        LoadCallLog();
    }
    return true;
}

void CCallerIdDlg::InsertCallRow(const CCallRec& rec, std::size_t arrayIndex, bool atTop) {
    InsertCallRow(rec.GetStatus(), arrayIndex, atTop);
}

void CCallerIdDlg::InsertCallRow(std::uint8_t status, std::size_t arrayIndex, bool atTop) {
    const int p = atTop ? 0 : m_callModel.GetItemCount();
    m_callModel.InsertItem(p, CCallListModel::IndexToStateImageMask(status),
                           CCallListModel::LVIS_STATEIMAGEMASK);
    m_callModel.SetItemData(p, static_cast<std::uint32_t>(arrayIndex));
}

long CCallerIdDlg::OnTrayNotify(unsigned wParam, long lParam) {
    return static_cast<long>(m_trayIcon.OnTrayNotify(wParam, lParam));
}

void CCallerIdDlg::OnSysCommand(unsigned nID, long lParam) {
    switch (nID & 0xFFF0u) {
    case SC_MINIMIZE:
        if (IsLineOpen()) {
            if (!m_trayIcon.HideToTray() && lParam == MINIMIZED_BY_WINDOW_SYSTEM && isMinimized()) {
                showNormal(); // no tray: the window stays as it was
            }
            return;
        }
        if (!isMinimized()) {
            showMinimized();
        }
        return;
    case SC_CLOSE:
        m_bReallyClose = true;
        OnCancel();
        return;
    default:
        return;
    }
}

void CCallerIdDlg::OnCaptureClicked() {
    UpdateData(true);
    QWidget* focusTarget = nullptr;
    if (m_strPort.empty()) {
        focusTarget = &m_portBox;
    } else if (m_strLogFile.empty()) {
        focusTarget = &m_logEdit;
    }
    if (focusTarget != nullptr) {
        focusTarget->setFocus();
        m_bCapture = false;
        m_captureButton.setChecked(false);
        Beep(BEEP_REFUSED_HZ, BEEP_MS);
        return;
    }
    m_bCapture = m_captureButton.isChecked();
    if (!m_bCapture) {
        StopCapture();
        LockCaptureControls(false);
        return;
    }
    LockCaptureControls(true);
    if (OpenLine()) {
        if (OpenLogForAppend()) {
            StartPublishing();
            return; // capture is on
        }
        m_pFeed.reset();
        m_receiver.Close();
    }
    m_bCapture = false;
    m_captureButton.setChecked(false);
    LockCaptureControls(false);
}

bool CCallerIdDlg::OpenLine() {
    const std::string device = CPortMap(m_profile).DeviceOf(m_receiver.GetPortName());
    if (!IsMqttFeedName(device)) {
        return m_receiver.Open();
    }
    // Made before the log opens (its records tell the calls taken already); a call it hands
    // over waits in the event loop until the log is open.
    std::error_code ignored;
    m_pFeed = MakeProfileFeed(
        m_profile, device, "desktop " + std::filesystem::absolute(m_strLogFile, ignored).string(),
        *this, g_callRecs);
    return m_pFeed != nullptr;
}

void CCallerIdDlg::StartPublishing() {
    // Calls taken from a broker are not published again.
    if (m_pFeed == nullptr &&
        (m_pPublisher = MakeProfilePublisher(m_profile, m_receiver.GetPortName()))) {
        m_captureRoad.AddSink(m_pPublisher.get());
    }
}

void CCallerIdDlg::LockCaptureControls(bool locked) {
    m_portBox.setEnabled(!locked);
    m_browseButton.setEnabled(!locked);
    m_logEdit.setReadOnly(locked);
}

void CCallerIdDlg::CloseLogFile() {
    if (!m_logFile.IsOpen()) {
        return;
    }
    try {
        m_logFile.Close();
    } catch (const CFileException& e) {
        ShowFileError(e);
    }
}

void CCallerIdDlg::StopCapture() {
    if (m_pPublisher) { // "offline" once capture ends
        m_captureRoad.RemoveSink(m_pPublisher.get());
        m_pPublisher.reset();
    }
    m_pFeed.reset();
    CloseLogFile();
    if (m_receiver.IsOpen()) {
        m_receiver.Close();
    }
    m_trayIcon.SetTip(kTrayTitle.data(), m_trayIcon.IsShown()); // a lost line is over
}

void CCallerIdDlg::OnPortSelected() {
    const int entry = m_portBox.currentIndex();
    if (entry < 0) {
        return;
    }
    m_strPort = m_portBox.itemText(entry).toStdString();
    m_receiver.SetPortName(m_strPort);
}

void CCallerIdDlg::OnBrowseLogFile() {
    QString chosen;
    if (!m_chooser.Choose(this, QString::fromStdString(m_strLogFile), &chosen)) {
        return;
    }
    // The notes and marks of the log shown so far are written before another one is shown;
    // when that fails (the user has been told) the current log stays.
    if (!SaveCallLog()) {
        return;
    }
    m_strLogFile = chosen.toStdString();
    UpdateData(false);
    LoadCallLog();
}

void CCallerIdDlg::OnOK() {
    switch (GetDlgCtrlID(QApplication::focusWidget())) {
    case IDC_CAPTURE:
        m_bCapture = !m_bCapture;
        m_captureButton.setChecked(m_bCapture);
        OnCaptureClicked();
        return;
    case IDC_CALL_LIST:
        OpenCallDetails(GetSelectedRow());
        return;
    default:
        return; // Enter never ends the window
    }
}

void CCallerIdDlg::OnCancel() {
    if (!m_bReallyClose) {
        showMinimized(); // to the taskbar, also while capturing
        return;
    }
    StopCapture();
    SaveCallLog();
    done(QDialog::Rejected); // the end of the modal run
}

void CCallerIdDlg::OnEndSession(bool) {
    StopCapture();
    SaveCallLog();
    m_bReallyClose = true;
}

void CCallerIdDlg::PostFrameReceived(const CFrameSlot* slot) {
    if (slot != nullptr) {
        QCoreApplication::postEvent(this, new CWindowMessage(*slot));
    }
}

void CCallerIdDlg::PostLineLost() {
    PostWindowMessage(this, WM_LINECHANGED, 1, 0);
}

void CCallerIdDlg::PostLineBack() {
    PostWindowMessage(this, WM_LINECHANGED, 0, 0);
}

void CCallerIdDlg::PostBrokerCall(const CBrokerCall& call) {
    QCoreApplication::postEvent(this, new CWindowMessage(call));
}

std::intptr_t CCallerIdDlg::OnLineChanged(std::uintptr_t wParam, std::intptr_t lParam) {
    if (!IsLineOpen()) {
        return lParam; // capture was switched off meanwhile
    }
    const bool lost = wParam != 0;
    m_trayIcon.SetTip(lost ? kLineLostTip.data() : kTrayTitle.data(), m_trayIcon.IsShown());
    if (m_trayIcon.IsShown()) {
        m_trayIcon.ShowBalloon(kTrayTitle.data(), lost ? kLineLost.data() : kLineBack.data());
    }
    return lParam;
}

std::intptr_t CCallerIdDlg::OnFrameReceived(std::uintptr_t wParam, std::intptr_t lParam) {
    const auto* slot = reinterpret_cast<const CFrameSlot*>(wParam);
    if (slot == nullptr || !m_receiver.IsOpen()) {
        return lParam; // capture was switched off after the frame came
    }
    m_captureRoad.TakeFrame(*slot);
    return lParam;
}

std::intptr_t CCallerIdDlg::OnBrokerCall(std::uintptr_t wParam, std::intptr_t lParam) {
    const auto* call = reinterpret_cast<const CBrokerCall*>(wParam);
    if (call == nullptr || m_pFeed == nullptr || !m_logFile.IsOpen()) {
        return lParam; // capture was switched off after the call came
    }
    m_pFeed->TakeCall(m_captureRoad, *call);
    return lParam;
}

void CCallerIdDlg::OnCallArriving(const CCallRec& rec, std::size_t index) {
    InsertCallRow(rec, index, true);
}

void CCallerIdDlg::OnCallStored(const CCallRec& rec, std::size_t, const CFrameSlot&) {
    if (m_trayIcon.IsShown()) {
        m_trayIcon.ShowBalloon(kTrayTitle.data(), rec.GetDisplay().c_str());
    }
}

bool CCallerIdDlg::event(QEvent* event) {
    if (event->type() != CWindowMessage::EventType()) {
        return QDialog::event(event);
    }
    const auto* message = static_cast<CWindowMessage*>(event);
    switch (message->m_message) {
    case WM_TRAYNOTIFY:
        OnTrayNotify(static_cast<unsigned>(message->m_wParam),
                     static_cast<long>(message->m_lParam));
        break;
    case WM_FRAMERECEIVED:
        OnFrameReceived(message->m_wParam, message->m_lParam);
        break;
    case WM_LINECHANGED:
        OnLineChanged(message->m_wParam, message->m_lParam);
        break;
    case WM_BROKERCALL:
        OnBrokerCall(message->m_wParam, message->m_lParam);
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<unsigned>(message->m_wParam),
                     static_cast<long>(message->m_lParam));
        break;
    default:
        break;
    }
    return true;
}

void CCallerIdDlg::keyPressEvent(QKeyEvent* event) {
    constexpr auto kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_F1:
        if ((event->modifiers() & kHeld) == Qt::NoModifier) {
            emit HelpRequested();
        }
        return; // with a modifier: nothing
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CCallerIdDlg::closeEvent(QCloseEvent* event) {
    if (event->spontaneous()) {
        OnSysCommand(SC_CLOSE);
    } else {
        OnCancel();
    }
    // The window stays (minimised) unless the run ended.
    event->setAccepted(!isVisible());
}

void CCallerIdDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && event->spontaneous() && isMinimized() &&
        !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)) {
        // The minimise box: the window system has minimised the window already.
        PostWindowMessage(this, WM_SYSCOMMAND, SC_MINIMIZE, MINIMIZED_BY_WINDOW_SYSTEM);
    }
}
