// The default table of the port names' device nodes on Linux (CPortMap.h).
#include "platform/CPortMap.h"

#include <string>

std::string CPortMap::DefaultDevice(int portNumber) {
    struct Range {
        int first;
        int last;
        const char* prefix;
    };
    static constexpr Range kRanges[] = {
        {1, 4, "/dev/ttyS"},
        {5, 12, "/dev/ttyUSB"},
        {13, 20, "/dev/ttyACM"},
    };
    for (const Range& r : kRanges) {
        if (portNumber >= r.first && portNumber <= r.last) {
            return r.prefix + std::to_string(portNumber - r.first);
        }
    }
    return {};
}
