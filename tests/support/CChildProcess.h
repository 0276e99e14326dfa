// A second run of the test program as a child process that plays a part of the current test
// (what a crash leaves, another program at the same file), on POSIX and on Windows alike: the
// child runs only the current test, whose body asks ChildRole() first and does the child's
// part when it is given one. Kill ends the child at once, as a crash would (SIGKILL,
// TerminateProcess).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
extern char** environ;
#endif

namespace test_support {

inline constexpr const char* kChildRoleVariable = "RINGTRACE_TEST_CHILD";

// The part a child plays; "" in the program that the test runner started.
inline std::string ChildRole() {
    const char* role = std::getenv(kChildRoleVariable);
    return role != nullptr ? role : "";
}

class CChildProcess {
public:
    // Starts the test program again for the current test, with ChildRole() == role.
    explicit CChildProcess(const std::string& role) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter =
            std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
#ifdef _WIN32
        char path[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string command = std::string("\"") + path + "\" " + filter;
        ::SetEnvironmentVariableA(kChildRoleVariable, role.c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        m_started = ::CreateProcessA(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &m_process) != 0;
        ::SetEnvironmentVariableA(kChildRoleVariable, nullptr);
        if (m_started) {
            ::CloseHandle(m_process.hThread);
        }
#else
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        environment.push_back(std::string(kChildRoleVariable) + "=" + role);
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filterArgument = filter;
        char* argv[] = {program.data(), filterArgument.data(), nullptr};
        m_started =
            ::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
#endif
        EXPECT_TRUE(m_started) << "the child could not be started";
    }

    ~CChildProcess() {
        if (m_started && !m_ended) {
            Kill();
            Wait();
        }
#ifdef _WIN32
        if (m_started) {
            ::CloseHandle(m_process.hProcess);
        }
#endif
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const {
        return m_started;
    }

    // Ends the child at once, wherever it is.
    void Kill() {
        if (!m_started || m_ended) {
            return;
        }
#ifdef _WIN32
        ::TerminateProcess(m_process.hProcess, 137);
#else
        ::kill(m_pid, SIGKILL);
#endif
    }

    // Waits for the child's end: its exit status, or -1 when it was killed or never started.
    int Wait() {
        if (!m_started) {
            return -1;
        }
        m_ended = true;
#ifdef _WIN32
        ::WaitForSingleObject(m_process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code == 137 ? -1 : static_cast<int>(code);
#else
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
#endif
    }

private:
    bool m_started = false;
    bool m_ended = false;
#ifdef _WIN32
    PROCESS_INFORMATION m_process{};
#else
    pid_t m_pid = -1;
#endif
};

} // namespace test_support
