// ringtrace-cli ports end to end: the binary lists COM1 to COM32 from the default table and the
// user's "Ports" table, and map / unmap / reset edit that table in the settings store the
// desktop program reads ($XDG_CONFIG_HOME/ringtrace/ringtrace.ini), each run a new process.
#include "cli/CCliProcess.h"
#include "receiver/CPtyLine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a search in it finds nothing and the
// caller's check fails with a plain message.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test has a store of its own (and a working folder inside it).
class PortsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ringtrace-ports-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer. m_dir is set only once the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Only the working folder is made. The config folder is left for the program to create,
        // and one test puts a file in its place.
        fs::create_directory(m_dir / "work");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Config() const { return m_dir / "config"; }
    fs::path Ini() const { return Config() / "ringtrace" / "ringtrace.ini"; }

    CCliRun Run(const std::vector<std::string>& args) const {
        // Relative device paths are resolved against workDir, so it is kept apart from the store.
        return RunCli(args, {.configHome = Config(), .workDir = m_dir / "work"});
    }

    // The listing as port -> its three columns.
    std::map<std::string, std::vector<std::string>> List() const {
        const CCliRun run = Run({"ports"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::vector<std::string>> rows;
        std::istringstream lines(run.out);
        std::string line;
        // The heading is taken off first, or it would be counted as a port.
        std::getline(lines, line);
        EXPECT_EQ(line.substr(0, 4), "PORT");
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string port, device, exists, from;
            // Splitting at white space works because an empty column is printed as "-"; a blank
            // one would shift those after it. What follows the fourth column is ignored.
            fields >> port >> device >> exists >> from;
            // emplace reports false for a key already present, so a port listed twice fails here.
            EXPECT_TRUE(rows.emplace(port, std::vector<std::string>{device, exists, from}).second);
        }
        return rows;
    }

    fs::path m_dir;
};

TEST_F(PortsCommandTest, EmptyStoreListsTheDefaultTable) {
    const auto rows = List();
    ASSERT_EQ(rows.size(), 32u);
    // Checks both ends of each range: COM1 to COM4 are ttyS(n - 1), COM5 to COM12 ttyUSB(n - 5)
    // and COM13 to COM20 ttyACM(n - 13). COM12, for example, gives 12 - 5 = 7. From COM21 on there
    // is no default.
    EXPECT_EQ(rows.at("COM1")[0], "/dev/ttyS0");
    EXPECT_EQ(rows.at("COM4")[0], "/dev/ttyS3");
    EXPECT_EQ(rows.at("COM5")[0], "/dev/ttyUSB0");
    EXPECT_EQ(rows.at("COM12")[0], "/dev/ttyUSB7");
    EXPECT_EQ(rows.at("COM13")[0], "/dev/ttyACM0");
    EXPECT_EQ(rows.at("COM20")[0], "/dev/ttyACM7");
    EXPECT_EQ(rows.at("COM21"), (std::vector<std::string>{"-", "no", "-"}));
    EXPECT_EQ(rows.at("COM32"), (std::vector<std::string>{"-", "no", "-"}));
    // The exists column is not compared for these ports, since it depends on the machine the test
    // runs on.
    for (const auto& [port, columns] : rows) {
        if (columns[0] != "-") {
            EXPECT_EQ(columns[2], "default") << port;
        }
    }
    EXPECT_FALSE(fs::exists(Ini())); // listing writes nothing
}

TEST_F(PortsCommandTest, MapPutsThePortInTheProgramsStore) {
    const CPtyLine pty; // a pseudo-terminal's node counts as a serial line
    ASSERT_FALSE(pty.SlavePath().empty());
    const CCliRun run = Run({"ports", "map", "COM7", pty.SlavePath()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("COM7"), std::string::npos);
    EXPECT_EQ(run.err, "");
    // The key has to follow the section line directly, and the path is stored as it was given,
    // without quotes.
    EXPECT_NE(ReadFile(Ini()).find("[Ports]\nCOM7=" + pty.SlavePath() + "\n"), std::string::npos)
        << ReadFile(Ini());

    const auto rows = List();
    // List starts a new process, so the mapping it shows was read back from the store. "yes" needs
    // the pty to be still open.
    EXPECT_EQ(rows.at("COM7"), (std::vector<std::string>{pty.SlavePath(), "yes", "user"}));
    EXPECT_EQ(rows.at("COM6")[2], "default");

    // A port past the default table, and a second mapping kept beside the first.
    ASSERT_EQ(Run({"ports", "map", "COM32", pty.SlavePath()}).status, 0);
    EXPECT_EQ(List().at("COM32"), (std::vector<std::string>{pty.SlavePath(), "yes", "user"}));
    EXPECT_EQ(List().at("COM7")[0], pty.SlavePath());
}

TEST_F(PortsCommandTest, RelativeDeviceIsStoredAbsoluteAndAFileIsNoSerialLine) {
    std::ofstream(m_dir / "work" / "not-a-tty").put('x');
    // The file system has to resolve the path. Shortening "sub/.." as text alone would reach the
    // existing file and give status 0.
    ASSERT_EQ(Run({"ports", "map", "COM9", "./sub/../not-a-tty"}).status, 2); // no "sub" folder
    // An existing path is enough for map, even if it is a plain file. The listing then says "no",
    // because that column asks for a serial line and not just for a file.
    ASSERT_EQ(Run({"ports", "map", "COM9", "not-a-tty"}).status, 0);
    EXPECT_EQ(List().at("COM9"),
              (std::vector<std::string>{(m_dir / "work" / "not-a-tty").string(), "no", "user"}));
}

TEST_F(PortsCommandTest, UnmapLeavesNoDeviceAndResetBringsBackTheDefault) {
    ASSERT_EQ(Run({"ports", "unmap", "COM1"}).status, 0);
    EXPECT_EQ(List().at("COM1"), (std::vector<std::string>{"-", "no", "user"}));
    // Unmapping stores an empty value, which overrides the default device. Without the key the
    // port would show /dev/ttyS0 again.
    EXPECT_NE(ReadFile(Ini()).find("COM1=\n"), std::string::npos) << ReadFile(Ini());

    ASSERT_EQ(Run({"ports", "reset", "COM1"}).status, 0);
    EXPECT_EQ(List().at("COM1")[0], "/dev/ttyS0");
    EXPECT_EQ(List().at("COM1")[2], "default");
    EXPECT_EQ(Run({"ports", "reset", "COM25"}).status, 0); // nothing to reset: fine
}

TEST_F(PortsCommandTest, BadArgumentsAreOneLineAndExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"ports", "map", "COM0", "/dev/null"},
        {"ports", "map", "COM33", "/dev/null"},
        {"ports", "map", "com5", "/dev/null"},
        {"ports", "map", "COM05", "/dev/null"},
        {"ports", "map", "LPT1", "/dev/null"},
        {"ports", "map", "COM", "/dev/null"},
        {"ports", "map", "COM5"},
        {"ports", "map", "COM5", "/no/such/tty"},
        {"ports", "map", "COM5", ""},
        {"ports", "unmap", "COM99"},
        {"ports", "unmap"},
        {"ports", "reset", "XCOM1"},
        {"ports", "map", "COM5", "/dev/null", "x"},
        {"ports", "bogus"},
    };
    // Port names are matched exactly: upper case, no leading zero, 1 to 32. The bad names come
    // with /dev/null, a device that map accepts, so the name alone is what gets refused.
    for (const auto& args : cases) {
        const CCliRun run = Run(args);
        // Labels a failure with command and port, such as "map COM0". Cases of two words have no
        // args[2], so their last word is used.
        const std::string what = args.size() > 2 ? args[1] + " " + args[2] : args.back();
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        // Has to stop the test: with an empty text, size() - 1 wraps round to the value of npos,
        // which find returns too, and the next check would pass.
        ASSERT_FALSE(run.err.empty()) << what;
        // The first line break is also the last character, so there is exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
    }
    // A refused command must not even create the store.
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(PortsCommandTest, StoreThatCannotBeWrittenIsAFailure) {
    // A plain file in the way makes creating the folder fail for root as well, which taking away
    // permissions would not.
    std::ofstream(Config().string(), std::ios::binary).put('x'); // a file where the folder goes
    const CCliRun run = Run({"ports", "map", "COM5", "/dev/null"});
    // The arguments are valid, so this is 1 for a failed write and not the 2 of a refused command.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

} // namespace
