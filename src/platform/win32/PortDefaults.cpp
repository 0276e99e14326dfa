// Every port name COM1 .. COM32 is the system's own port of that name (CPortMap.h), in the
// device namespace, which also reaches COM10 and above.
#include "platform/CPortMap.h"

#include <string>

std::string CPortMap::DefaultDevice(int portNumber) {
    if (portNumber < kFirstPort || portNumber > kLastPort) {
        return {};
    }
    return "\\\\.\\COM" + std::to_string(portNumber);
}
