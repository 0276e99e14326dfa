// ringtrace: the desktop caller-ID monitor.
#include "app/CCallerIdApp.h"

#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    // The command line as started: Qt takes its own options out of argv.
    std::vector<std::string> commandLine(argv + (argc > 0 ? 1 : 0), argv + argc);
    CCallerIdApp app(argc, argv, std::move(commandLine));
    app.InitInstance();
    return 0;
}
