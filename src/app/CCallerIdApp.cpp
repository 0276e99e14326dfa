#include "app/CCallerIdApp.h"

#include "app/CSingleInstance.h"
#include "app/CTerminationSignals.h"
#include "platform/Cp1251.h"
#include "settings/CSettingsStore.h"
#include "ui/CCallerIdDlg.h"

#include <QDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

const std::string_view CCallerIdApp::kAboutText =
    "Ringtrace, a caller-ID monitor for analogue telephone lines, by the Ringtrace developers\n"
    "\n"
    "Calling line identity FSK data decoder ver. 1.0.0.1\n\n1. Ask your local phone provider "
    "for CLIP FSK service ;\n2. Select COM port to which device is connected;\n3. Select log "
    "file name and location;\n4. Press [Connect] button;\n5. Have a little bit fun.\n\nRemember: "
    "telephone exchange transmits FSK data\nbetween 1st and 2nd rings.\n\nTo hide Ringtrace in "
    "tray at start use key /h\n"_cp;

namespace {

Q_LOGGING_CATEGORY(lcApp, "ringtrace.app", QtWarningMsg)

// How soon the close is tried again while a box over the main window is being dismissed.
constexpr int kCloseRetryMs = 50;

} // namespace

CCallerIdApp::CCallerIdApp(int& argc, char** argv, std::vector<std::string> commandLine)
    : QApplication(argc, argv), m_commandLine(std::move(commandLine)) {
    const QFileInfo executable(applicationFilePath());
    m_strAppName = executable.completeBaseName().toStdString();
    m_strHelpFilePath = executable.absolutePath() + u'/' + executable.completeBaseName() + ".HLP";
    setApplicationName(executable.completeBaseName());
    setDesktopFileName(QStringLiteral(RINGTRACE_APP_ID));
    m_messageBox.SetAppTitle(Utf8ToCp1251(m_strAppName));
    CMessageBox::SetDefault(&m_messageBox);

    // Russian texts for Qt's own buttons, like the rest of the interface.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Russian), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
    }
}

CCallerIdApp::~CCallerIdApp() {
    CMessageBox::SetDefault(nullptr);
}

bool CCallerIdApp::InitInstance() {
    CSingleInstance instance(m_strAppName);
    if (!instance.IsFirst()) {
        instance.RequestRestore(); // nothing is sent while the first window is not ready
        return false;
    }
    CSettingsStore profile(m_strAppName);
    CTerminationSignals terminationSignals;

    // A later start restores the window as a double-click on the tray icon does; it can reach
    // this instance once the window has been initialised.
    const auto reportReady = [&instance](CCallerIdDlg& window) {
        connect(&instance, &CSingleInstance::RestoreRequested, &window, [&window] {
            window.OnTrayNotify(CCallerIdDlg::TRAY_ICON_ID, CCallerIdDlg::WM_LBUTTONDBLCLK);
        });
        instance.Listen();
    };
    auto window = std::make_unique<CCallerIdDlg>(reportReady, profile);
    SetMainWnd(window.get());
    if (HasHideSwitch(m_commandLine)) {
        window->m_bStartHidden = true;
    }
    qCInfo(lcApp) << "hidden start:" << (window->m_bStartHidden ? "yes" : "no");
    connect(&terminationSignals, &CTerminationSignals::Terminate, this,
            &CCallerIdApp::CloseMainWnd);

    window->DoModal();
    qCInfo(lcApp) << "the main window's run ended";

    profile.WriteProfileString(CCallerIdDlg::kSettingsSection, CCallerIdDlg::kLogFileKey,
                               window->m_strLogFile);
    SetMainWnd(nullptr);
    window.reset(); // the receiver saves "COM port" and stops its thread
    return false;   // the instance is released on the way out
}

bool CCallerIdApp::HasHideSwitch(const std::vector<std::string>& commandLine) {
    return std::any_of(commandLine.begin(), commandLine.end(), [](std::string argument) {
        std::transform(argument.begin(), argument.end(), argument.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        return argument.find("-h") != std::string::npos || argument.find("/h") != std::string::npos;
    });
}

void CCallerIdApp::SetMainWnd(CCallerIdDlg* window) {
    if (m_pMainWnd != nullptr) {
        disconnect(m_pMainWnd, nullptr, this, nullptr);
        disconnect(this, &QGuiApplication::commitDataRequest, m_pMainWnd, nullptr);
    }
    m_pMainWnd = window;
    m_messageBox.SetOwner(window);
    if (window == nullptr) {
        return;
    }
    connect(window, &CCallerIdDlg::HelpRequested, this, &CCallerIdApp::OnHelp);
    connect(this, &QGuiApplication::commitDataRequest, window,
            [window](QSessionManager&) { window->OnEndSession(true); });
}

void CCallerIdApp::CloseMainWnd() {
    if (m_pMainWnd == nullptr) {
        return;
    }
    QWidget* top = activeModalWidget();
    if (top != nullptr && top != m_pMainWnd) {
        if (auto* dialog = qobject_cast<QDialog*>(top)) {
            dialog->reject();
        } else {
            top->close();
        }
        QTimer::singleShot(kCloseRetryMs, this, &CCallerIdApp::CloseMainWnd);
        return;
    }
    m_pMainWnd->OnSysCommand(CCallerIdDlg::SC_CLOSE);
}

bool CCallerIdApp::event(QEvent* event) {
    // A request to quit the application (the session manager's, for one) while the main window
    // runs ends it as its close box does, so that nothing is lost.
    if (event->type() == QEvent::Quit && m_pMainWnd != nullptr) {
        CloseMainWnd();
        return true;
    }
    return QApplication::event(event);
}

void CCallerIdApp::OnHelp() {
    if (!OpenHelpFile()) {
        ShowAbout();
    }
}

bool CCallerIdApp::OpenHelpFile() {
    const QString ending = m_strHelpFilePath.right(4);
    if (ending.compare(".hlp", Qt::CaseInsensitive) != 0 &&
        ending.compare(".chm", Qt::CaseInsensitive) != 0) {
        return false; // absent, empty or another kind of file
    }
    m_strHelpFilePath.replace(m_strHelpFilePath.size() - 4, 4, ".chm");
    return QFileInfo(m_strHelpFilePath).isFile() && m_pViewer->OpenDocument(m_strHelpFilePath);
}

void CCallerIdApp::ShowAbout() {
    m_messageBox.Show(kAboutText, Utf8ToCp1251(m_strAppName), CMessageBox::ICON_INFORMATION);
}
