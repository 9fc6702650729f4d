#include "GetTickCount.h"

#include <time.h>

std::uint32_t GetTickCount()
{
    // CLOCK_BOOTTIME keeps counting through suspend, as a tick count since start-up should.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}
