// Windows back-end: the performance counter.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

// A tick count with an arbitrary zero: the difference of two readings divided by
// performanceFrequency() is seconds.
int64_t performanceCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

int64_t performanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

} // namespace platform
