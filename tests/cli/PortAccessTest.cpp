// ringtrace-cli ports tells for each port that is there whether this user can open it now: a
// pty mapped to a port, free, held open, locked by a capture, and kept from a user outside the
// group the device belongs to.
#include "platform/PortAccess.h"
#include "cli/CCliProcess.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string OwnCommand() {
    std::ifstream in("/proc/self/comm");
    std::string command;
    std::getline(in, command);
    return command;
}

class PortAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ringtrace-access-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        const CCliRun map = RunCli({"ports", "map", "COM7", m_line.SlavePath()}, Setup());
        ASSERT_EQ(map.status, 0) << map.err;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    CCliSetup Setup() const { return {.configHome = m_dir / "config", .workDir = m_dir}; }

    // The ACCESS column of COM7: what follows the first four columns.
    static std::string AccessOfCom7(const std::string& listing) {
        std::istringstream lines(listing);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("COM7 ", 0) == 0) {
                std::istringstream fields(line);
                std::string port, device, exists, from, access;
                fields >> port >> device >> exists >> from >> std::ws;
                std::getline(fields, access);
                return access;
            }
        }
        return "(no COM7 line)";
    }

    std::string Access() const {
        const CCliRun run = RunCli({"ports"}, Setup());
        EXPECT_EQ(run.status, 0) << run.err;
        return AccessOfCom7(run.out);
    }

    CPtyLine m_line;
    fs::path m_dir;
};

TEST_F(PortAccessTest, FreeHeldAndLockedPorts) {
    const std::string self = std::to_string(::getpid()) + " (" + OwnCommand() + ")";
    // The test keeps the pty's slave open: a program that has it open is named, the port is
    // still free to open.
    EXPECT_EQ(Access(), "yes (also open in " + self + ")");

    // A capture holds the port's lock (as listen and the window do): busy, and who holds it.
    const int fd = ::open(m_line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Access(), "no: busy, held by " + self);
    ::close(fd);
    EXPECT_EQ(Access(), "yes (also open in " + self + ")");
}

TEST_F(PortAccessTest, ListenHoldingThePortMakesItBusy) {
    CCliProcess listen({"listen", "--device", m_line.SlavePath()}, Setup());
    ASSERT_TRUE(listen.WaitForErrorText("listening on", std::chrono::seconds(20)))
        << listen.ErrorText();
    // The port is locked once listen has opened it: asked until then, within a generous time.
    std::string access;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        access = Access();
    } while (access.rfind("no: busy", 0) != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(access.rfind("no: busy, held by ", 0), 0u) << access;
    EXPECT_NE(access.find(" (ringtrace-cli)"), std::string::npos) << access;
    listen.Signal(SIGTERM);
    EXPECT_EQ(listen.Wait(std::chrono::seconds(20)), 0);
}

// Run as another user (nobody), with or without the device's group: needs root to switch.
TEST_F(PortAccessTest, PermissionNamesTheGroupThatGivesIt) {
    const group* dialout = ::getgrnam("dialout");
    if (::geteuid() != 0 || dialout == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root, a dialout group and setpriv";
    }
    ASSERT_EQ(::chown(m_line.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(m_line.SlavePath().c_str(), 0660), 0);
    for (const fs::path& p : fs::recursive_directory_iterator(m_dir)) {
        fs::permissions(p,
                        fs::perms::others_read |
                            (fs::is_directory(p) ? fs::perms::others_exec : fs::perms::none),
                        fs::perm_options::add);
    }
    fs::permissions(m_dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto runAsNobody = [&](const std::string& groups) {
        const std::string command =
            "cd " + m_dir.string() + " && XDG_CONFIG_HOME=" + (m_dir / "config").string() +
            " setpriv --reuid=65534 --regid=65534 " + groups + " " + RINGTRACE_CLI + " ports 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                out.append(buffer, n);
            }
            EXPECT_EQ(::pclose(pipe), 0) << out;
        }
        return AccessOfCom7(out);
    };
    EXPECT_EQ(runAsNobody("--clear-groups"),
              "no: permission denied; the group dialout may open it (sudo usermod -aG dialout "
              "$USER, then log in again)");
    EXPECT_EQ(runAsNobody("--groups=" + std::to_string(dialout->gr_gid)).rfind("yes", 0), 0u);
}

TEST(PortAccessTextTest, EachStateInOneLine) {
    using E = CPortAccess::EState;
    const struct {
        CPortAccess access;
        std::string text;
    } cases[] = {
        {{E::Free, "", false, {}}, "yes"},
        {{E::Free, "", false, {{12, "cat"}, {40, ""}}}, "yes (also open in 12 (cat), 40)"},
        {{E::NoPermission, "", false, {}}, "no: permission denied"},
        {{E::NoPermission, "dialout", true, {}},
         "no: permission denied; you are in the group dialout, but this login is not yet (log "
         "out and in again)"},
        {{E::Busy, "", false, {{7, "ringtrace"}}}, "no: busy, held by 7 (ringtrace)"},
        {{E::Busy, "", false, {}}, "no: busy, held by another program"},
        {{E::Missing, "", false, {}}, "no: no such device"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortAccessText(c.access), c.text);
    }
}

TEST(PortAccessTextTest, MissingDevice) {
    EXPECT_EQ(CheckPortAccess("/dev/no-such-ringtrace-port").state, CPortAccess::EState::Missing);
    EXPECT_EQ(CheckPortAccess("").state, CPortAccess::EState::Missing);
}

} // namespace
