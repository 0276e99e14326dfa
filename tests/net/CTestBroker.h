// A real mosquitto broker for the tests: its own config and state in a temp folder, a free
// loopback port, started and stopped by its pid (never by name), and started again on the same
// port keeping its retained messages and sessions. With a login, anonymous clients are refused
// and the one user's password file is made with mosquitto_passwd -U, so that no password
// passes on a command line. With TLS a second listener speaks TLS only, with a server
// certificate for 127.0.0.1 from a throwaway CA made with openssl in the temp folder (and a
// second, wrong CA that signed nothing of the broker's).
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace net_test {

// The folder holding the test's files; removed at the end. Free of GoogleTest (unlike the
// calls tests' CTempDir), since the window's Qt Test programs start brokers too.
class CScratch {
public:
    CScratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rt-mqtt-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~CScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Folder() const { return m_path; }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a program to its end without a shell; its exit status.
inline int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A port on 127.0.0.1 that nothing listens on right now.
inline int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        throw std::runtime_error("no free port");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// True once a TCP connection to 127.0.0.1:port succeeds, within the time-out.
inline bool WaitForListener(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (up) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct CLogin {
    std::string user;
    std::string password;
};

// Makes ca.crt (with ca.key), wrong-ca.crt and server.crt/server.key for 127.0.0.1 in dir.
inline void MakeTestCertificates(const CScratch& dir) {
    const auto run = [](std::vector<std::string> args) {
        if (RunProgram(std::move(args)) != 0) {
            throw std::runtime_error("openssl failed (Debian package openssl)");
        }
    };
    for (const char* ca : {"ca", "wrong-ca"}) {
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             std::string("/CN=Ringtrace test ") + ca, "-keyout", dir.Path(std::string(ca) + ".key"),
             "-out", dir.Path(std::string(ca) + ".crt")});
    }
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
         dir.Path("server.key"), "-out", dir.Path("server.csr")});
    WriteText(dir.Path("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\n");
    run({"openssl", "x509", "-req", "-days", "2", "-in", dir.Path("server.csr"), "-CA",
         dir.Path("ca.crt"), "-CAkey", dir.Path("ca.key"), "-CAcreateserial", "-extfile",
         dir.Path("server.ext"), "-out", dir.Path("server.crt")});
}

class CTestBroker {
public:
    // Starts the broker; with a login only that user may connect; with tls a TLS listener too.
    explicit CTestBroker(const CLogin& login = {}, bool tls = false)
        : m_port(FreeLoopbackPort()), m_tlsPort(tls ? FreeLoopbackPort() : 0) {
        std::string conf = "listener " + std::to_string(m_port) +
                           " 127.0.0.1\n"
                           "persistence true\n"
                           "persistence_location " +
                           m_dir.Folder() +
                           "/\n"
                           "log_dest file " +
                           m_dir.Path("broker.log") + "\n";
        if (::geteuid() == 0) {
            conf += "user root\n"; // else it drops to a user that cannot write here
        }
        if (login.user.empty()) {
            conf += "allow_anonymous true\n";
        } else {
            const std::string passwords = m_dir.Path("passwords");
            WriteText(passwords, login.user + ":" + login.password + "\n");
            if (RunProgram({"mosquitto_passwd", "-U", passwords}) != 0) {
                throw std::runtime_error("mosquitto_passwd -U failed");
            }
            conf += "allow_anonymous false\npassword_file " + passwords + "\n";
        }
        if (tls) {
            MakeTestCertificates(m_dir);
            conf += "listener " + std::to_string(m_tlsPort) + " 127.0.0.1\ncafile " +
                    m_dir.Path("ca.crt") + "\ncertfile " + m_dir.Path("server.crt") + "\nkeyfile " +
                    m_dir.Path("server.key") + "\n";
        }
        WriteText(m_dir.Path("mosquitto.conf"), conf);
        Start();
    }
    ~CTestBroker() { Stop(); }
    CTestBroker(const CTestBroker&) = delete;
    CTestBroker& operator=(const CTestBroker&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& user = {}) const {
        return "mqtt://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + std::to_string(m_port);
    }

    // The TLS listener, and the CA files that do and do not vouch for it.
    std::string TlsUrl() const { return "mqtts://127.0.0.1:" + std::to_string(m_tlsPort); }
    std::string CaFile() const { return m_dir.Path("ca.crt"); }
    std::string WrongCaFile() const { return m_dir.Path("wrong-ca.crt"); }
    // The broker's own log (connections, TLS errors).
    std::string LogText() const {
        std::ifstream in(m_dir.Path("broker.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void Start() {
        std::vector<std::string> args{"mosquitto", "-c", m_dir.Path("mosquitto.conf")};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, "mosquitto", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start mosquitto (Debian package mosquitto)");
        }
        if (!WaitForListener(m_port, std::chrono::seconds(20)) ||
            (m_tlsPort != 0 && !WaitForListener(m_tlsPort, std::chrono::seconds(20)))) {
            throw std::runtime_error("mosquitto did not start listening");
        }
    }
    // SIGTERM by pid and a wait for its end: it saves its state on the way out.
    void Stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    CScratch m_dir;
    int m_port;
    int m_tlsPort;
    pid_t m_pid = -1;
};

} // namespace net_test
