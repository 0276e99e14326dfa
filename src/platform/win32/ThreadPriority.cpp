#include "platform/ThreadPriority.h"

#include <windows.h>

#include <pthread.h>

// The original's receiver priority, THREAD_PRIORITY_TIME_CRITICAL; every user may set it.
bool RaiseToTimeCriticalPriority(std::thread& thread) {
    const HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
    return handle != nullptr && ::SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL) != 0;
}
