// The ringtrace-cli binary (RINGTRACE_CLI) run by the end-to-end tests: started without a shell,
// so arguments pass as they are, with its standard output and error read through pipes. Either
// run to completion (RunCli) or kept running to be read line by line, signalled and waited for.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Where the process runs; an empty path leaves the test's own.
struct CCliSetup {
    std::filesystem::path configHome{}; // XDG_CONFIG_HOME, the settings store's folder
    std::filesystem::path workDir{};    // the working folder
};

// What a run to completion gave.
struct CCliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CCliProcess {
public:
    using Clock = std::chrono::steady_clock;

    explicit CCliProcess(const std::vector<std::string>& args, const CCliSetup& setup = {}) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!setup.workDir.empty()) {
            ::posix_spawn_file_actions_addchdir_np(&actions, setup.workDir.c_str());
        }

        std::vector<std::string> argv{RINGTRACE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment;
        if (!setup.configHome.empty()) {
            environment.push_back("XDG_CONFIG_HOME=" + setup.configHome.string());
        }
        for (char** e = environ; *e != nullptr; ++e) {
            if (setup.configHome.empty() || std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) {
                environment.emplace_back(*e);
            }
        }
        std::vector<char*> argp = Pointers(argv);
        std::vector<char*> envp = Pointers(environment);
        const int rc =
            ::posix_spawn(&m_pid, RINGTRACE_CLI, &actions, nullptr, argp.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (rc != 0) {
            m_pid = -1;
            throw std::runtime_error("spawn failed");
        }
    }
    ~CCliProcess() {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        Close(m_out);
        Close(m_err);
    }
    CCliProcess(const CCliProcess&) = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;

    // The next whole line of standard output, or "" after the time-out.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto nl = m_outText.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_outText.substr(0, nl);
                m_outText.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= std::chrono::milliseconds(0) || !ReadSome(m_out, m_outText, left)) {
                return {};
            }
        }
    }

    // Waits until standard error holds text (times times), reading both pipes meanwhile; false
    // after the time-out.
    bool WaitForErrorText(const std::string& text,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10),
                          std::size_t times = 1) {
        const auto deadline = Clock::now() + timeout;
        const auto count = [&] {
            std::size_t n = 0;
            for (auto at = m_errText.find(text); at != std::string::npos;
                 at = m_errText.find(text, at + text.size())) {
                ++n;
            }
            return n;
        };
        while (count() < times) {
            if (Clock::now() > deadline) {
                return false;
            }
            ReadBoth(std::chrono::milliseconds(10));
        }
        return true;
    }

    void Signal(int signal) const { ::kill(m_pid, signal); }

    // The exit status (128 + the signal when a signal ended it), or -1 when it has not ended
    // within the time-out (then it is killed when this object goes). Both pipes are read
    // meanwhile, so that a process with much to say never stalls on a full pipe.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        if (m_exited) {
            return m_status;
        }
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0) {
            if (Clock::now() > deadline) {
                return -1;
            }
            ReadBoth(std::chrono::milliseconds(10));
        }
        m_exited = true;
        while (ReadBoth(std::chrono::milliseconds(0))) {
        }
        if (ended < 0) {
            m_status = -1;
        } else {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_status;
    }

    // Standard output not yet taken by ReadLine.
    const std::string& OutputText() const { return m_outText; }
    const std::string& ErrorText() const { return m_errText; }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (auto& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Reads once from a pipe when it has something within the time-out; false when it had
    // nothing. A pipe at its end is closed.
    static bool ReadSome(int& fd, std::string& into, std::chrono::milliseconds timeout) {
        if (fd < 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            Close(fd);
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Reads what either pipe has within the time-out; false when neither had anything nor
    // came to its end.
    bool ReadBoth(std::chrono::milliseconds timeout) {
        if (m_out < 0 && m_err < 0) {
            std::this_thread::sleep_for(timeout);
            return false;
        }
        pollfd p[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}}; // a closed one (-1) is passed over
        if (::poll(p, 2, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        bool moved = false;
        if (p[0].revents != 0) {
            moved = ReadSome(m_out, m_outText, std::chrono::milliseconds(0)) || m_out < 0 || moved;
        }
        if (p[1].revents != 0) {
            moved = ReadSome(m_err, m_errText, std::chrono::milliseconds(0)) || m_err < 0 || moved;
        }
        return moved;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_exited = false;
    int m_status = -1;
    std::string m_outText;
    std::string m_errText;
};

// Runs the binary to its end (at most the time-out, then the status is -1) and gives its exit
// status and all it wrote.
inline CCliRun RunCli(const std::vector<std::string>& args, const CCliSetup& setup = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    CCliProcess process(args, setup);
    CCliRun run;
    run.status = process.Wait(timeout);
    run.out = process.OutputText();
    run.err = process.ErrorText();
    return run;
}
