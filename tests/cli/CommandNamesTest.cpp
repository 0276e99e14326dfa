// ringtrace-cli given no command, or one it does not know: one line on standard error that
// names the commands there are, and the status of bad arguments.
#include "cli/CCliProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandNamesTest, MissingOrUnknownCommandNamesTheCommands) {
    const std::string top =
        "the commands are: decode, log, listen, simulate, decode-audio, ports, config";
    const std::string log = "the log commands are: dump, check, repair, export";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"foo"}, "unknown command 'foo'; " + top},
        {{"foo", "--json"}, "unknown command 'foo'; " + top},
        {{}, "a command is required; " + top},
        {{"log", "foo"}, "unknown log command 'foo'; " + log},
        {{"log"}, "a log command is required; " + log},
        {{"ports", "foo"},
         "unknown ports command 'foo'; the ports commands are: map, unmap, reset"},
        {{"config"}, "a config command is required; the config commands are: mqtt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const CCliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ringtrace-cli: " + c.error + "\n");
    }
}
