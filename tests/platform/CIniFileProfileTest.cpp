// The INI file store of the profile on POSIX: the other lines of the file kept, QLockFile's
// lock honoured while it is held and taken over when its owner is gone, writes of several
// writers at once all kept, and a file that cannot be written reported as false.
#include "platform/CIniFileProfile.h"
#include "platform/posix/CPosixLockFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both helpers open in binary mode, so comparisons are byte for byte. A file that is missing or
// empty gives an empty string.
std::string ReadText(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The newline is dropped. A file that cannot be read gives an empty string, which LockText then
// writes as an empty line.
std::string FirstLineOf(const char* path) {
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

std::string HostName() {
    utsname name{};
    return ::uname(&name) == 0 ? name.nodename : "";
}

// The link names the executable that is running, whatever argv[0] says.
std::string OwnProgram() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

// A lock file as QLockFile writes it.
struct SLockOwner {
    long long pid;
    std::string program;
    // With these defaults an owner given by pid and program alone belongs to this machine and this
    // boot; a test overwrites one of the two ids to make it foreign.
    std::string machineId = FirstLineOf("/etc/machine-id");
    std::string bootId = FirstLineOf("/proc/sys/kernel/random/boot_id");
};

// Five lines in a fixed order: pid, program, host name, machine id, boot id, each ended by a
// newline. The tests both plant this text and compare a real lock file with it.
std::string LockText(const SLockOwner& owner) {
    return std::to_string(owner.pid) + "\n" + owner.program + "\n" + HostName() + "\n" +
           owner.machineId + "\n" + owner.bootId + "\n";
}

// Gives the pid of a child that has already ended. The waitpid is what makes it gone: until it is
// reaped, the child stays a zombie whose pid still exists. _exit keeps the child from running the
// exit handlers it got from the test process.
long long DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Sets access and modification time to now minus the age; an age of 0s stamps the file with the
// present.
void Age(const std::string& path, std::chrono::seconds age) {
    timeval times[2] = {};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= static_cast<time_t>(age.count());
    times[1] = times[0];
    ::utimes(path.c_str(), times);
}

class CIniFileProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("XDG_CONFIG_HOME");
        // The pid and the test's name in the folder name keep tests that run at the same time
        // apart. The folder is only named here, not made, so a test that plants files first has to
        // create it.
        m_folder = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                   ("ini-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }
    // The file lies one folder below m_folder, so a first write has two missing folders to make.
    std::string Path() const { return (m_folder / "ringtrace" / "ringtrace.ini").string(); }
    std::string LockPath() const { return Path() + ".lock"; }

    fs::path m_folder;
};

TEST_F(CIniFileProfileTest, WritesItsEntryAndKeepsEveryOtherLine) {
    CIniFileProfile profile(Path());
    EXPECT_EQ(profile.Location(), Path());
    EXPECT_EQ(profile.GetProfileString("Settings", "COM port", "COM1"), "COM1"); // no file yet
    ASSERT_TRUE(profile.WriteProfileString("Settings", "COM port", "COM5"));     // folders made
    EXPECT_EQ(ReadText(Path()), "[Settings]\nCOM%20port=COM5\n");

    // The sample mixes what a rewrite could easily spoil: a comment, another section, a value that
    // is not text, a blank line and a list with a space after its comma.
    const std::string other = "; the user's own note\n"
                              "[Mqtt]\n"
                              "Url=mqtt://127.0.0.1:1883\n"
                              "Geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)\n"
                              "\n"
                              "[Settings]\n"
                              "COM%20port=COM5\n"
                              "Log%20file=/home/user/Logged.fsk\n"
                              "Recent=a.fsk, b.fsk\n";
    WriteText(Path(), other);
    ::chmod(Path().c_str(), 0600);
    ASSERT_TRUE(profile.WriteProfileString("Settings", "COM port", "COM7"));
    std::string expected = other;
    // Only these four characters may differ, so any reordering or reformatting of the rest fails
    // the comparison.
    expected.replace(expected.find("COM5"), 4, "COM7");
    EXPECT_EQ(ReadText(Path()), expected);
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    // The mask drops the file type bits. A file made anew under the common umask 022 would show
    // 0644 here.
    EXPECT_EQ(info.st_mode & 0777, 0600u); // the file keeps its permissions
    // The file holds "a.fsk, b.fsk"; the read gives the list's items joined by a bare comma, while
    // the line itself stays as it was.
    EXPECT_EQ(profile.GetProfileString("Settings", "Recent", ""), "a.fsk,b.fsk");
    EXPECT_EQ(profile.GetProfileString("Mqtt", "Geometry", "none"), "none"); // not text

    ASSERT_TRUE(profile.RemoveProfileEntry("Settings", "Log file"));
    expected.erase(expected.find("Log%20file"),
                   std::string("Log%20file=/home/user/Logged.fsk\n").size());
    EXPECT_EQ(ReadText(Path()), expected);
    EXPECT_FALSE(fs::exists(LockPath()));
    for (const auto& entry : fs::directory_iterator(m_folder / "ringtrace")) {
        EXPECT_EQ(entry.path().filename(), "ringtrace.ini"); // no temporary file left behind
    }
}

TEST_F(CIniFileProfileTest, TakesOverALockItsOwnerLeftBehind) {
    struct SCase {
        const char* what;
        SLockOwner owner;
        std::chrono::seconds age;
    };
    SLockOwner otherBoot{static_cast<long long>(::getpid()), OwnProgram()};
    // Pid and program are those of this live process, so the boot id alone can show that the owner
    // is gone.
    otherBoot.bootId = "00000000-0000-0000-0000-000000000000";
    // Three of the four cases use the pid of this running test: a live pid is not enough to hold a
    // lock when the program, the boot or the age speaks against it.
    const SCase cases[] = {
        {"a process that is gone", {DeadPid(), OwnProgram()}, 0s},
        {"a pid that another program has now",
         {static_cast<long long>(::getpid()), "gone-program"},
         0s},
        {"a process of the last boot", otherBoot, 0s},
        {"a lock older than QLockFile's stale time",
         {static_cast<long long>(::getpid()), OwnProgram()},
         CPosixLockFile::kStaleTime + 30s},
    };
    for (const SCase& c : cases) {
        fs::create_directories(m_folder / "ringtrace");
        WriteText(LockPath(), LockText(c.owner));
        // Has to follow the write, which sets the modification time to now.
        Age(LockPath(), c.age);
        CIniFileProfile profile(Path(), 10s);
        EXPECT_TRUE(profile.WriteProfileString("Ports", "COM5", "/dev/ttyUSB0")) << c.what;
        EXPECT_FALSE(fs::exists(LockPath())) << c.what;
        // A takeover may not leave a second lock file beside the first either.
        EXPECT_FALSE(fs::exists(LockPath() + ".rmlock")) << c.what;
        EXPECT_EQ(profile.GetProfileString("Ports", "COM5", ""), "/dev/ttyUSB0") << c.what;
        // The next case starts without the entry, so its read cannot succeed on what this case
        // wrote.
        fs::remove(Path());
    }
}

TEST_F(CIniFileProfileTest, WaitsForALockThatIsHeldAndGivesUpInTime) {
    fs::create_directories(m_folder / "ringtrace");
    WriteText(Path(), "[Settings]\nCOM%20port=COM5\n");
    // Held by a live process of this machine: this one. Another machine's lock, whose process
    // cannot be asked, is held too.
    SLockOwner otherMachine{DeadPid(), "ringtrace"};
    // The pid is dead on this machine, so the lock counts as held only if the machine id is
    // compared before the pid is judged.
    otherMachine.machineId = "0123456789abcdef0123456789abcdef";
    for (const SLockOwner& owner :
         {SLockOwner{static_cast<long long>(::getpid()), OwnProgram()}, otherMachine}) {
        WriteText(LockPath(), LockText(owner));
        // The planted lock is fresh, so its age cannot free it within these 300 ms.
        CIniFileProfile profile(Path(), 300ms);
        EXPECT_FALSE(profile.WriteProfileString("Settings", "COM port", "COM7"));
        EXPECT_FALSE(profile.RemoveProfileEntry("Settings", "COM port"));
        EXPECT_EQ(ReadText(Path()), "[Settings]\nCOM%20port=COM5\n");
        EXPECT_EQ(ReadText(LockPath()), LockText(owner)); // not ours to remove
        // A read takes no lock.
        EXPECT_EQ(profile.GetProfileString("Settings", "COM port", ""), "COM5");
    }

    // Freed while a write waits: the write goes through.
    std::thread release([this] {
        // The lock of the loop's last round is still there, since both refused calls left it in
        // place.
        std::this_thread::sleep_for(200ms);
        fs::remove(LockPath());
    });
    // The limit is far above the 200 ms of the release, so a slow machine does not fail the test.
    CIniFileProfile patient(Path(), 20s);
    EXPECT_TRUE(patient.WriteProfileString("Settings", "COM port", "COM7"));
    release.join();
    EXPECT_EQ(ReadText(Path()), "[Settings]\nCOM%20port=COM7\n");
}

TEST_F(CIniFileProfileTest, LockFileHoldsWhatQLockFileReads) {
    fs::create_directories(m_folder);
    const std::string path = (m_folder / "x.lock").string();
    CPosixLockFile lock(path);
    // With 0ms the lock must be had at once, without a wait.
    ASSERT_TRUE(lock.Lock(0ms));
    EXPECT_EQ(ReadText(path), LockText({static_cast<long long>(::getpid()), OwnProgram()}));
    // The pid in the file is this process's own, yet a second object is refused: the lock belongs
    // to the object, not to the process.
    CPosixLockFile second(path);
    EXPECT_FALSE(second.Lock(100ms)); // held, and by a live process
    lock.Unlock();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(second.Lock(0ms));
}

TEST_F(CIniFileProfileTest, AFileThatCannotBeWrittenGivesFalse) {
    // The kernel's own folders take no file, not even from root.
    CIniFileProfile inProc("/proc/ringtrace-test/ringtrace.ini", 100ms);
    EXPECT_FALSE(inProc.WriteProfileString("Settings", "COM port", "COM5"));
    EXPECT_EQ(inProc.GetProfileString("Settings", "COM port", "COM1"), "COM1");
    // Here the folder exists and the file is what cannot be made; the path before failed already
    // at its folder.
    CIniFileProfile procFile("/proc/ringtrace.ini", 100ms);
    EXPECT_FALSE(procFile.WriteProfileString("Settings", "COM port", "COM5"));

    // A folder that is a file.
    fs::create_directories(m_folder);
    WriteText((m_folder / "ringtrace").string(), "not a folder");
    CIniFileProfile underFile(Path(), 100ms);
    EXPECT_FALSE(underFile.WriteProfileString("Settings", "COM port", "COM5"));
    EXPECT_FALSE(underFile.RemoveProfileEntry("Settings", "COM port"));
    // Makes room for a real folder of the same name.
    fs::remove(m_folder / "ringtrace");

    // A folder without write permission.
    fs::create_directories(m_folder / "ringtrace");
    // Written before the chmod, since 0500 allows no new file in the folder. It still allows
    // listing and entering, so the read below succeeds.
    WriteText(Path(), "[Settings]\nCOM%20port=COM5\n");
    ::chmod((m_folder / "ringtrace").c_str(), 0500);
    CIniFileProfile readOnly(Path(), 100ms);
    if (::geteuid() != 0) { // root writes there all the same
        EXPECT_FALSE(readOnly.WriteProfileString("Settings", "COM port", "COM7"));
    }
    EXPECT_EQ(readOnly.GetProfileString("Settings", "COM port", ""), "COM5");
}

// Four writers with 25 entries each put 100 entries into one section of one file. A write that
// started from an outdated copy would wipe out another writer's entry.
TEST_F(CIniFileProfileTest, WritersAtOnceLoseNoEntry) {
    constexpr int kWriters = 4;
    constexpr int kEntries = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop goes on changing it; the other captures outlive
        // the threads, which are joined below.
        writers.emplace_back([&, w] {
            // Each thread has its own profile object, so only the lock file orders the writes. The
            // long limit covers waiting behind the other writers.
            CIniFileProfile profile(Path(), 30s);
            for (int i = 0; i < kEntries; ++i) {
                const std::string entry = "W" + std::to_string(w) + "E" + std::to_string(i);
                if (!profile.WriteProfileString("Ports", entry, "/dev/pts/" + std::to_string(i))) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Tells a refused write, counted here, from one that reported success and was lost, found by
    // the loop below.
    EXPECT_EQ(failures.load(), 0);
    const CIniFileProfile profile(Path());
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEntries; ++i) {
            // The names are unique but the values repeat: W2E7 and W3E7 both hold /dev/pts/7.
            const std::string entry = "W" + std::to_string(w) + "E" + std::to_string(i);
            EXPECT_EQ(profile.GetProfileString("Ports", entry, "lost"),
                      "/dev/pts/" + std::to_string(i))
                << entry;
        }
    }
}

} // namespace
