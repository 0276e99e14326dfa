// ringtrace-cli: the caller-ID core without a display, for scripts, tests and headless use.
#include "cli/CliErrors.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

namespace {

// The command whose own command is missing or unknown, when that is why parsing failed: the
// deepest command given that has commands of its own and got none of them. Null otherwise.
const CLI::App* CommandMissingItsCommand(const CLI::App& app) {
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
    }
    const auto own = at->get_subcommands([](const CLI::App*) { return true; });
    return own.empty() ? nullptr : at;
}

// "unknown command 'foo'; the commands are: decode, log, ..." (for log: "unknown log command
// ..., the log commands are: dump, ..."), or "a command is required; ..." when none was given.
// Empty when the failure is another one.
std::string CommandError(const CLI::App& app) {
    const CLI::App* at = CommandMissingItsCommand(app);
    if (at == nullptr) {
        return {};
    }
    const std::vector<std::string> rest = at->remaining();
    const bool unknown = !rest.empty() && !rest.front().starts_with("-");
    if (!unknown && at->get_require_subcommand_min() == 0) {
        return {}; // the command may stand alone: the failure is another one
    }
    const std::string kind = at == &app ? "" : at->get_name() + " ";
    std::string names;
    for (const CLI::App* command : at->get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return (unknown ? "unknown " + kind + "command '" + rest.front() + "'"
                    : "a " + kind + "command is required") +
           "; the " + kind + "commands are: " + names;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Ringtrace command line: decode caller-ID messages, read call logs, capture calls "
                 "from a serial line and simulate a line.",
                 "ringtrace-cli"};
    app.require_subcommand(1);
    int exitCode = 0;
    AddDecodeCommand(app, exitCode);
    AddLogCommand(app, exitCode);
    AddListenCommand(app, exitCode);
    AddSimulateCommand(app, exitCode);
    AddDecodeAudioCommand(app, exitCode);
    AddPortsCommand(app, exitCode);
    AddConfigCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string commandError = CommandError(app);
        std::cerr << "ringtrace-cli: " << (commandError.empty() ? e.what() : commandError) << '\n';
        return 2;
    } catch (const CUsageError& e) {
        std::cerr << "ringtrace-cli: " << e.what() << '\n';
        return 2;
    } catch (const CCommandFailure& e) {
        std::cerr << "ringtrace-cli: " << e.what() << '\n';
        return 1;
    }
    return exitCode;
}
