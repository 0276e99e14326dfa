// A real PulseAudio daemon for the tests: per-user mode with its own home, runtime folder and
// start-up script in a temp folder, a null sink named "line" whose monitor is the default
// source, a socket of its own that takes clients without a cookie. Started and stopped by its
// pid (never by name). PULSE_SERVER, set while it lives, sends this process's sound clients
// (and the programs it starts) to it; the socket may be named before the daemon runs, to see
// what a client does without a server.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sound_test {

// True when the program is on PATH.
inline bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', at), rest.size());
        if (::access((rest.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Starts a program without a shell (extra: more environment), its output to /dev/null; its
// pid, or -1.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment(extra);
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (auto& s : strings) {
            p.push_back(s.data());
        }
        p.push_back(nullptr);
        return p;
    };
    auto argv = pointers(args);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

// Runs a program to its end; its exit status (-1 when it did not start).
inline int RunToEnd(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CTestSoundServer {
public:
    static bool Available() { return HaveProgram("pulseaudio") && HaveProgram("pactl"); }

    // Names the server's socket (PULSE_SERVER) in folder; Start runs it.
    explicit CTestSoundServer(const std::filesystem::path& folder) : m_dir(folder) {
        std::filesystem::create_directories(m_dir / "home");
        std::filesystem::create_directories(m_dir / "runtime");
        std::filesystem::permissions(m_dir / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(m_dir / "start.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket="
            << Socket().string() << "\n"
            << "load-module module-null-sink sink_name=line rate=44100 channels=2\n"
            << "set-default-source line.monitor\n";
        ::setenv("PULSE_SERVER", Server().c_str(), 1);
    }
    ~CTestSoundServer() {
        Stop();
        ::unsetenv("PULSE_SERVER");
    }
    CTestSoundServer(const CTestSoundServer&) = delete;
    CTestSoundServer& operator=(const CTestSoundServer&) = delete;

    std::filesystem::path Socket() const { return m_dir / "native"; }
    std::string Server() const { return "unix:" + Socket().string(); }

    // Runs the daemon and waits until it answers; throws when it does not.
    void Start() {
        m_pid = Spawn({"pulseaudio", "-n", "-F", (m_dir / "start.pa").string(), "--daemonize=no",
                       "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                       "--log-target=file:" + (m_dir / "pulseaudio.log").string()},
                      {"HOME=" + (m_dir / "home").string(),
                       "XDG_RUNTIME_DIR=" + (m_dir / "runtime").string(),
                       "XDG_CONFIG_HOME=" + (m_dir / "home").string()});
        if (m_pid < 0) {
            throw std::runtime_error("pulseaudio did not start");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Pactl({"info"}) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("pulseaudio does not answer");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // pactl against this server; its exit status.
    int Pactl(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"pactl", "-s", Server()};
        all.insert(all.end(), args.begin(), args.end());
        return RunToEnd(all);
    }

    // Plays a recording into the null sink, to its end (paplay, or pacat from pulseaudio-utils).
    int Play(const std::filesystem::path& wav) const {
        return RunToEnd({"paplay", "-s", Server(), "-d", "line", wav.string()});
    }

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
};

} // namespace sound_test
