// ringtrace-cli ports: the serial ports COM1 to COM32 as this machine maps them to device nodes,
// and the per-user "Ports" table of the settings store that the desktop program reads.
#include "audio/AudioDeviceName.h"
#include "audio/LineDevices.h"
#include "cli/CliErrors.h"
#include "cli/Commands.h"
#include "cli/UserProfile.h"
#include "net/MqttUrl.h"
#include "platform/CPortMap.h"
#include "platform/PortAccess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

// No stored value is ever this: it tells an absent entry from an empty one.
constexpr const char* kAbsent = "\x01";

struct CPortsArguments {
    std::string port;
    std::string device;
};

// COM1 .. COM32, or a usage error.
void CheckPortName(const std::string& port) {
    if (CPortMap::PortNumber(port) == 0) {
        throw CUsageError("bad port name \"" + port + "\": expected COM1 to COM32");
    }
}

void Store(CProfile& profile, const std::string& port, const std::string& value, bool remove) {
    const bool stored = remove ? profile.RemoveProfileEntry(CPortMap::kSection, port)
                               : profile.WriteProfileString(CPortMap::kSection, port, value);
    if (!stored) {
        throw CCommandFailure("cannot write " + profile.Location());
    }
}

// Whether this user can open the line now, and why not ("-" for a line that is not there).
std::string AccessText(const std::string& device, bool exists) {
    if (!exists) {
        return "-";
    }
    if (CAudioDeviceName::Parse(device)) {
        const std::string problem = AudioDeviceProblem(device);
        return problem.empty() ? "yes" : "no: " + problem;
    }
    return PortAccessText(CheckPortAccess(device));
}

// One line a port: its name, its device ("-" when none), whether the line can be heard here (a
// serial line that exists, a recording that can be read), where the mapping comes from (the
// user's table or the default one), and whether this user can open it now.
void PrintPorts(const CProfile& profile, int first, int last, bool header) {
    const CPortMap map(profile);
    struct CRow {
        std::string port, device, exists, from, access;
    };
    std::vector<CRow> rows;
    std::size_t width = std::string("DEVICE").size();
    for (int n = first; n <= last; ++n) {
        CRow row;
        row.port = "COM" + std::to_string(n);
        row.device = map.DeviceOf(row.port);
        const bool mapped =
            profile.GetProfileString(CPortMap::kSection, row.port, kAbsent) != kAbsent;
        row.from = mapped ? "user" : row.device.empty() ? "-" : "default";
        const bool feed = ParseMqttFeedUrl(row.device).has_value();
        const bool exists = feed || LineDeviceExists(row.device);
        row.exists = exists ? "yes" : "no";
        row.access = feed ? "not checked (a broker's feed)" : AccessText(row.device, exists);
        if (row.device.empty()) {
            row.device = "-";
        }
        width = std::max(width, row.device.size());
        rows.push_back(row);
    }
    const auto print = [width](const CRow& row) {
        std::printf("%-6s %-*s %-6s %-7s %s\n", row.port.c_str(), static_cast<int>(width),
                    row.device.c_str(), row.exists.c_str(), row.from.c_str(), row.access.c_str());
    };
    if (header) {
        print({"PORT", "DEVICE", "EXISTS", "FROM", "ACCESS"});
    }
    for (const CRow& row : rows) {
        print(row);
    }
}

// An existing path, made absolute.
std::string AbsoluteExisting(const std::string& path, const std::string& given) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (path.empty() || error || !std::filesystem::exists(absolute, error)) {
        throw CUsageError("no such device: " + given);
    }
    return absolute.lexically_normal().string();
}

// A device node, a sound device whose recording's path is made absolute, or a broker feed. A
// live sound source is stored as given: the sound server need not run yet.
std::string DeviceToStore(const std::string& device) {
    if (IsMqttFeedName(device)) {
        std::string why;
        const auto feed = ParseMqttFeedUrl(device, &why);
        if (!feed) {
            throw CUsageError("bad broker feed \"" + device + "\": " + why);
        }
        return feed->Text();
    }
    if (auto sound = CAudioDeviceName::Parse(device)) {
        if (!sound->valid) {
            throw CUsageError("bad sound device \"" + device +
                              "\": expected wav:PATH, audio: or audio:NAME, each optionally "
                              "with ?standard=bell202");
        }
        if (sound->kind == CAudioDeviceName::EKind::Recording) {
            sound->path = AbsoluteExisting(sound->path, device);
        }
        return sound->Text();
    }
    return AbsoluteExisting(device, device);
}

int RunMap(const CPortsArguments& args) {
    CheckPortName(args.port);
    const std::string device = DeviceToStore(args.device);
    const auto profile = OpenUserProfile();
    Store(*profile, args.port, device, false);
    const int n = CPortMap::PortNumber(args.port);
    PrintPorts(*profile, n, n, false);
    return 0;
}

int RunUnmap(const CPortsArguments& args, bool toDefault) {
    CheckPortName(args.port);
    const auto profile = OpenUserProfile();
    Store(*profile, args.port, "", toDefault);
    const int n = CPortMap::PortNumber(args.port);
    PrintPorts(*profile, n, n, false);
    return 0;
}

} // namespace

void AddPortsCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<CPortsArguments>();
    auto* ports = app.add_subcommand(
        "ports", "List the serial ports COM1 to COM32 with their devices, or change the mapping");
    ports->footer(
        "Each line: the port, its device (- for none), whether that device is a serial line "
        "present on this machine, a readable recording (wav:PATH) or a source the running sound "
        "server "
        "has (audio:, audio:NAME), and whether the mapping is "
        "the user's or the default "
        "(COM1-4 /dev/ttyS0-3, COM5-12 /dev/ttyUSB0-7, COM13-20 /dev/ttyACM0-7), and whether "
        "this user can open it now: if not, why (no permission, and the group that gives it; "
        "busy, and the program that holds it). The mapping "
        "lives in the \"Ports\" section of the settings store that Ringtrace reads.");
    ports->require_subcommand(0, 1);

    auto* map = ports->add_subcommand(
        "map", "Map a port to a device node (e.g. a pty), to a recording heard as the line "
               "(wav:PATH), to a sound source captured live (audio: for the default one, "
               "audio:NAME for a PulseAudio/PipeWire source; ?standard=bell202 after a sound "
               "device hears Bell 202 instead of V.23) or to the calls published under a broker's "
               "PREFIX (mqtt://[user@]host[:port]/PREFIX, mqtts://...)");
    map->add_option("COMn", args->port, "The port, COM1 to COM32")->required();
    map->add_option("DEVICE", args->device,
                    "An existing device node or wav:PATH, stored with an absolute path, "
                    "audio:[NAME], or mqtt://host[:port]/PREFIX")
        ->required();
    map->callback([args, &exitCode] { exitCode = RunMap(*args); });

    auto* unmap = ports->add_subcommand("unmap", "Map a port to no device");
    unmap->add_option("COMn", args->port, "The port, COM1 to COM32")->required();
    unmap->callback([args, &exitCode] { exitCode = RunUnmap(*args, false); });

    auto* reset = ports->add_subcommand("reset", "Give a port its default device again");
    reset->add_option("COMn", args->port, "The port, COM1 to COM32")->required();
    reset->callback([args, &exitCode] { exitCode = RunUnmap(*args, true); });

    ports->callback([ports, &exitCode] {
        if (ports->get_subcommands().empty()) {
            PrintPorts(*OpenUserProfile(), CPortMap::kFirstPort, CPortMap::kLastPort, true);
            exitCode = 0;
        }
    });
}
