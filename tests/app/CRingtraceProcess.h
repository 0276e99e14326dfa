// The real ringtrace program as a child process of a test, headless (the test's environment
// brings QT_QPA_PLATFORM=offscreen and its own XDG folders). With logging on, the program
// tells its start-up decisions on stderr, which the test waits for.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <memory>
#include <sys/types.h>

class CRingtraceProcess {
public:
    // Generous: the program starts in well under a second, but a loaded machine or a sanitizer
    // build may take many times that.
    static constexpr int kTimeoutMs = 30000;

    explicit CRingtraceProcess(bool logging = true, const QString& program = RINGTRACE_APP)
        : m_program(program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (logging) {
            environment.insert("QT_LOGGING_RULES", "ringtrace.*.info=true");
        } else {
            environment.remove("QT_LOGGING_RULES");
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~CRingtraceProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kTimeoutMs);
        }
    }

    bool Start(const QStringList& arguments = {}) {
        m_process.start(m_program, arguments);
        return m_process.waitForStarted(kTimeoutMs);
    }

    // Waits until the output holds text; false after the time-out or when the program ended
    // without it.
    bool WaitFor(const QByteArray& text, int timeoutMs = kTimeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!Output().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                return Output().contains(text);
            }
            m_process.waitForReadyRead(50);
        }
        return true;
    }

    // Sends a signal and waits for the end; true when the program ended normally with 0.
    bool Signal(int signalNumber) {
        ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
        return WaitForExit();
    }

    bool WaitForExit(int timeoutMs = kTimeoutMs) {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs)) {
            return false;
        }
        Output();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    const QByteArray& Output() {
        m_output += m_process.readAll();
        return m_output;
    }

    QProcess& Process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
    QByteArray m_output;
};
