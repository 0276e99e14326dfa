// The application object. InitInstance is the program's whole life: the instance rule, the
// settings store, the main window's modal run, the settings written back, the instance released.
// OnHelp answers F1 in the main window with the help file beside the executable, or the About
// box. The application's name is the executable's file name without its extension; it names
// the settings store and is the caption of the program's message boxes.
//
// Set QT_LOGGING_RULES="ringtrace.*.info=true" to see the start-up decisions on stderr.
#pragma once

#include "app/CDesktopViewer.h"
#include "app/CQtMessageBox.h"

#include <QApplication>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class CCallerIdDlg;

class CCallerIdApp : public QApplication {
    Q_OBJECT

public:
    // The About box's text, cp1251: our credit line, an empty line, the operating instructions.
    static const std::string_view kAboutText;

    // commandLine: the arguments after the program path, as the program was started (before Qt
    // takes out the options it handles itself).
    CCallerIdApp(int& argc, char** argv, std::vector<std::string> commandLine);
    ~CCallerIdApp() override;

    // Runs the program; returns false always, and the process then ends. No message is shown
    // on any path through the start.
    bool InitInstance();

    // The help command: opens the ".chm" help file with the desktop's viewer when the file
    // exists and the viewer starts, else shows the About box.
    void OnHelp();

    // True when "-h" or "/h" occurs anywhere in an argument, compared without regard to case
    // ("-H", "/help", "-hide" too). The program path is not searched.
    static bool HasHideSwitch(const std::vector<std::string>& commandLine);

    // Makes window the main window: it owns the program's message boxes, its F1 reaches OnHelp
    // and the end of the desktop session reaches it. nullptr detaches it.
    void SetMainWnd(CCallerIdDlg* window);
    CCallerIdDlg* GetMainWnd() const { return m_pMainWnd; }

    // Ends the main window's run the way its close box does. A modal box or dialog open over
    // it is dismissed first.
    void CloseMainWnd();

    const std::string& GetAppName() const { return m_strAppName; }
    // The help file path: the executable's path with ".HLP" for its extension until the first
    // F1 turns it into ".chm".
    const QString& GetHelpFilePath() const { return m_strHelpFilePath; }
    void SetHelpFilePath(const QString& path) { m_strHelpFilePath = path; }
    void SetViewer(CDesktopViewer& viewer) { m_pViewer = &viewer; }

protected:
    bool event(QEvent* event) override;

private:
    bool OpenHelpFile();
    void ShowAbout();

    std::vector<std::string> m_commandLine;
    std::string m_strAppName; // UTF-8
    QString m_strHelpFilePath;
    CDesktopViewer* m_pViewer = &CDesktopViewer::System();
    CQtMessageBox m_messageBox;
    CCallerIdDlg* m_pMainWnd = nullptr;
};
