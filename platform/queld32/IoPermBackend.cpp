#include "Backend.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QUELD32_HAS_PORT_IO 1
#endif

namespace queld32 {

#ifdef QUELD32_HAS_PORT_IO
namespace {

class IoPermBackend final : public Backend {
public:
    std::uint16_t Read(std::uint16_t port) override { return inb(port); }
    void Write(std::uint16_t port, std::uint8_t value) override { outb(value, port); }
};

}  // namespace

std::unique_ptr<Backend> MakeIoPermBackend()
{
    int err = TakeInjectedSetupErrno();
    // One grant for the whole port space instead of one per port: the card may sit
    // at any base, and the start-up check reads a system port far below it.
    if (err == 0 && ioperm(0, 0x10000, 1) != 0)
        err = errno;
    if (err != 0) {
        ReportSetupFailure("ioperm", "ports 0..0xFFFF", err);
        return std::make_unique<AbsentBackend>();
    }
    return std::make_unique<IoPermBackend>();
}

#else

std::unique_ptr<Backend> MakeIoPermBackend()
{
    Report("ioperm: this CPU has no I/O port instructions; every read gives 0xAA55 "
           "(use QUELD32_PORTS=devport or QUELD32_PORTS=sim)");
    return std::make_unique<AbsentBackend>();
}

#endif

}  // namespace queld32
