// ringtrace: the desktop caller-ID monitor.
#include "app/CCallerIdApp.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    // The command line as started: Qt takes its own options out of argv.
    std::vector<std::string> commandLine(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Answered without a display, as packaging tools and scripts ask it.
    if (commandLine.size() == 1 && commandLine.front() == "--version") {
        std::printf("ringtrace %s\n", RINGTRACE_VERSION);
        return 0;
    }
    CCallerIdApp app(argc, argv, std::move(commandLine));
    app.InitInstance();
    return 0;
}
