// The priority of a thread that must keep pace with a device, such as the receiver reading a
// 1200-baud line: above every ordinary thread, below the system's own interrupt work.
#pragma once

#include <thread>

// Asks the system to run the thread at that priority. Without the privilege the request is
// refused and the thread runs as any other: false then.
bool RaiseToTimeCriticalPriority(std::thread& thread);
