// ringtrace-cli: the caller-ID core without a display, for scripts, tests and headless use.
#include "cli/CliErrors.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Ringtrace command line: decode caller-ID messages, read call logs, capture calls "
                 "from a serial line and simulate a line.",
                 "ringtrace-cli"};
    app.require_subcommand(1);
    int exitCode = 0;
    AddDecodeCommand(app, exitCode);
    AddLogCommand(app, exitCode);
    AddSimulateCommand(app, exitCode);
    AddListenCommand(app, exitCode);
    AddPortsCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "ringtrace-cli: " << e.what() << '\n';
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
