#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Real-time priority asked for: above every ordinary thread, below the kernel's interrupt
// threads. Refused without the privilege.
constexpr int kThreadPriority = 10;

} // namespace

bool RaiseToTimeCriticalPriority(std::thread& thread) {
    sched_param param{};
    param.sched_priority = kThreadPriority;
    return ::pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param) == 0;
}
