#pragma once
// The library's inside: one backend reaches the ports, chosen once from the setting.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace queld32 {

inline constexpr std::uint16_t UNREACHABLE = 0xAA55;

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::uint16_t Read(std::uint16_t port) = 0;
    virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

// Every read gives UNREACHABLE, every write is dropped: the card maker's library
// behaves so when its kernel driver is not loaded.
class AbsentBackend final : public Backend {
public:
    std::uint16_t Read(std::uint16_t) override { return UNREACHABLE; }
    void Write(std::uint16_t, std::uint8_t) override {}
};

struct SimOptions {
    std::uint16_t base = 0x300;
    bool loopback = true;
    std::uint32_t operateMs = 3;
    bool absent = false;
    std::vector<std::pair<int, int>> stuck;   // input, level
    std::vector<std::pair<int, int>> swaps;   // input, input
    std::vector<std::array<int, 3>> slow;     // relay, operate time, release time in ms
    std::vector<std::pair<int, int>> bounce;  // input, chatter time in ms
    std::vector<std::pair<int, int>> shorts;  // input, input
};

// Ports first..last, both included.
struct PortRange {
    std::uint16_t first = 0, last = 0;
};

// What QUELD32_PORTS asks for. error is set when the text could not be parsed.
struct Setting {
    enum class Kind { IoPerm, DevPort, Sim, Granted } kind = Kind::IoPerm;
    std::string devPortPath = "/dev/port";
    SimOptions sim;
    std::vector<PortRange> granted;
    std::string error;
};

Setting ParseSetting(std::string_view text);

// The ports of "granted:LIST" ("300-307,310", hexadecimal) into ranges; the error, or empty.
std::string ParsePortList(std::string_view text, std::vector<PortRange>& ranges);

// Errors become one stderr line in one place: a backend that cannot open says why.
void ReportSetupFailure(std::string_view backend, std::string_view what, int err);
void Report(std::string_view line);

// Test hooks: an errno the next backend setup call is made to fail with.
int TakeInjectedSetupErrno();

std::unique_ptr<Backend> MakeIoPermBackend();
std::unique_ptr<Backend> MakeDevPortBackend(const std::string& path);
std::unique_ptr<Backend> MakeSimBackend(const SimOptions& options);
// The ports a launcher granted before the program started, checked once before use.
std::unique_ptr<Backend> MakeGrantedBackend(const std::vector<PortRange>& ranges);

// The sim's latched relay bytes, or -1 if backend is not a sim.
std::int32_t SimRelays(Backend& backend);
std::uint64_t NowMicroseconds();
using ClockFunction = std::uint64_t (*)();
void SetSimClock(ClockFunction clock);

}  // namespace queld32
