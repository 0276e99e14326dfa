// The stop requests of a console program on Windows: Ctrl+C (taken as SIGINT), Ctrl+Break and
// the closing of the console, the end of the session or a shutdown (taken as SIGTERM) reach a
// console control handler of the process, which queues them and sets the events of whoever
// watches. The handler is installed with the first watcher and kept.
#pragma once

#include <windows.h>

#include <vector>

// Sets event (a manual-reset event) at every stop request from now on; false when the handler
// cannot be installed.
bool WatchStopRequests(HANDLE event);
void UnwatchStopRequests(HANDLE event);

// The signal numbers of the requests that came since the last call, in order.
std::vector<int> TakeStopRequests();

// True once any stop request has come.
bool StopRequested();
