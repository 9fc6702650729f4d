/*
 * Carries each exported port call from the C interface to the one backend in use. The first call
 * reads the environment, opens a backend and, if asked, a trace file, and keeps both in a single
 * Library until a test reset drops them. A call takes the mutex, gets the Library, checks the
 * port's range, asks the backend and then writes its trace line, all under the same lock. A
 * backend that cannot be set up is not an error to the caller: stderr says why, and reads give
 * 0xAA55.
 */
#include "Backend.h"
#include "QUELD32.h"
#include "QUELD32_test.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace queld32 {
namespace {

struct Library {
    std::unique_ptr<Backend> backend;
    int traceFd = -1;
};

// Guards library and injectedSetupErrno, and stays held through the access and its trace line, so
// the trace keeps the order of the accesses. It is not recursive: code that runs below Get must
// not lock it again.
std::mutex libraryMutex;
Library* library = nullptr;  // made at the first call; never freed while in use
int injectedSetupErrno = 0;

std::unique_ptr<Backend> OpenBackend()
{
    const char* text = std::getenv("QUELD32_PORTS");
    const std::string_view value = text ? text : "";
    if (value.empty())
        return MakeIoPermBackend();
    const Setting setting = ParseSetting(value);
    if (!setting.error.empty()) {
        // Never fall back to another backend: a typo must not reach real ports.
        Report("cannot parse QUELD32_PORTS=\"" + std::string(value) + "\": " + setting.error +
               "; every read gives 0xAA55");
        return std::make_unique<AbsentBackend>();
    }
    switch (setting.kind) {
    case Setting::Kind::DevPort: return MakeDevPortBackend(setting.devPortPath);
    case Setting::Kind::Sim: return MakeSimBackend(setting.sim);
    case Setting::Kind::Granted: return MakeGrantedBackend(setting.granted);
    case Setting::Kind::IoPerm: break;
    }
    return MakeIoPermBackend();
}

int OpenTrace()
{
    const char* path = std::getenv("QUELD32_TRACE");
    if (!path || !*path)
        return -1;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        Report("cannot open QUELD32_TRACE=\"" + std::string(path) + "\": " + std::strerror(errno) +
               "; calls go on untraced");
    return fd;
}

// Call with libraryMutex held. The braces evaluate left to right, so a message about the backend's
// setup comes before one about the trace.
Library& Get()
{
    if (!library)
        library = new Library{OpenBackend(), OpenTrace()};
    return *library;
}

// One write per line on an O_APPEND descriptor: each line lands whole and at once,
// even if the program is killed right after.
void Trace(const Library& lib, char kind, std::int32_t port, unsigned value)
{
    if (lib.traceFd < 0)
        return;
    char line[96];
    const char* sign = port < 0 ? "-" : "";
    // Widened to 64 bits before the sign is turned, as INT32_MIN has no positive int32_t: it
    // prints as -0x80000000, and port -1 as -0x1.
    const auto magnitude = static_cast<std::uint32_t>(port < 0 ? -static_cast<std::int64_t>(port) : port);
    const int length = std::snprintf(line, sizeof line, "%" PRIu64 " %c %s0x%" PRIx32 " 0x%02x\n",
                                     NowMicroseconds(), kind, sign, magnitude, value);
    [[maybe_unused]] const ssize_t written = write(lib.traceFd, line, static_cast<std::size_t>(length));
}

// Must hold before a port is cast to 16 bits: the cast alone would turn 0x10061 into port 0x61.
bool Reachable(std::int32_t port) { return port >= 0 && port <= 0xFFFF; }

const char* ErrnoReason(std::string_view backend, int err)
{
    switch (err) {
    case EPERM:
    case EACCES:
        return "not permitted: port access needs root or CAP_SYS_RAWIO, and a kernel in "
               "lockdown (Secure Boot) refuses it even to root";
    case ENOSYS:
        return "this kernel was built without I/O port access (ioperm/iopl)";
    case ENOENT:
        return backend == "devport" ? "no such file: this kernel offers no /dev/port" : nullptr;
    case EINVAL:
        return "the kernel refused the request as invalid";
    default:
        return nullptr;
    }
}

}  // namespace

void Report(std::string_view line)
{
    std::string text = "QUELD32: ";
    text += line;
    text += '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

void ReportSetupFailure(std::string_view backend, std::string_view what, int err)
{
    const char* reason = ErrnoReason(backend, err);
    std::string line = std::string(backend) + ": " + std::string(what) + ": " +
                       (reason ? reason : std::strerror(err)) + " (" + (strerrorname_np(err) ? strerrorname_np(err) : "?") +
                       "); every read gives 0xAA55";
    Report(line);
}

// Clears the errno as it hands it over, so one injection fails one setup. It takes no lock because
// it runs while Get opens the backend, with the mutex already held.
int TakeInjectedSetupErrno() { return std::exchange(injectedSetupErrno, 0); }

}  // namespace queld32

using namespace queld32;

extern "C" uint16_t ReadPortByte(int32_t port)
{
    const std::lock_guard lock(libraryMutex);
    Library& lib = Get();
    const std::uint16_t value = Reachable(port) ? lib.backend->Read(static_cast<std::uint16_t>(port)) : UNREACHABLE;
    Trace(lib, 'R', port, value);
    return value;
}

#ifndef QUELD32_NO_WRITE_ENTRY
// The W line is written even when the port is out of range or the backend drops the write, so it
// records the call, not a change at the port.
extern "C" void WritePortByte(int32_t port, uint8_t value)
{
    const std::lock_guard lock(libraryMutex);
    Library& lib = Get();
    if (Reachable(port))
        lib.backend->Write(static_cast<std::uint16_t>(port), value);
    Trace(lib, 'W', port, value);
}
#endif

extern "C" void QUELD32_TestReset(void)
{
    const std::lock_guard lock(libraryMutex);
    // Library holds a bare descriptor, which deleting it would leave open.
    if (library && library->traceFd >= 0)
        close(library->traceFd);
    delete library;
    library = nullptr;
}

extern "C" int32_t QUELD32_TestSimRelays(void)
{
    const std::lock_guard lock(libraryMutex);
    return SimRelays(*Get().backend);
}

extern "C" void QUELD32_TestSetClock(uint64_t (*nowMicroseconds)(void)) { SetSimClock(nowMicroseconds); }

extern "C" void QUELD32_TestInjectSetupErrno(int err)
{
    const std::lock_guard lock(libraryMutex);
    injectedSetupErrno = err;
}
