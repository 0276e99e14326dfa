#include "ui/CCallerIdDlg.h"

#include "platform/Cp1251.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <utility>

namespace {

QString ToQt(std::string_view cp1251Text) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251Text));
}

} // namespace

CCallerIdDlg::CCallerIdDlg(CReadyReport reportReady, CProfile& profile, QWidget* parent)
    : QDialog(parent), m_profile(profile), m_reportReady(std::move(reportReady)),
      m_receiver(profile) {
    setWindowTitle(ToQt("FSK-определитель номера"_cp));
    m_strLogFile = m_profile.GetProfileString(kSettingsSection, kLogFileKey, kLogFileDefault);
}

CCallerIdDlg::~CCallerIdDlg() = default;

int CCallerIdDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CCallerIdDlg::OnInitDialog() {
    if (m_reportReady) {
        m_reportReady(*this);
    }
    return true;
}

long CCallerIdDlg::OnTrayNotify(unsigned, long lParam) {
    if (lParam != WM_LBUTTONDBLCLK) {
        return -1;
    }
    showNormal();
    raise();
    activateWindow();
    return 1;
}

void CCallerIdDlg::OnSysCommand(unsigned nID, long) {
    if ((nID & 0xFFF0u) == SC_CLOSE) {
        m_bReallyClose = true;
        OnCancel();
    }
}

void CCallerIdDlg::OnEndSession(bool) {
    if (m_receiver.IsOpen()) {
        m_receiver.Close();
    }
    m_bReallyClose = true;
}

void CCallerIdDlg::OnOK() {}

void CCallerIdDlg::OnCancel() {
    if (!m_bReallyClose) {
        showMinimized();
        return;
    }
    if (m_receiver.IsOpen()) {
        m_receiver.Close();
    }
    QDialog::reject();
}

void CCallerIdDlg::keyPressEvent(QKeyEvent* event) {
    constexpr auto kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (event->key() == Qt::Key_F1 && (event->modifiers() & kHeld) == Qt::NoModifier) {
        emit HelpRequested();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        return; // with a modifier: nothing
    }
    QDialog::keyPressEvent(event);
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
