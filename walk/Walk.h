#pragma once
// The walking-bit relay test: one tick drives the next relay output bit, lets the
// relay settle, reads the matching input byte and renders both as bit strings.
// Pure logic; the port driver and the millisecond counter come from the caller.

#include "PortDriver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace walk {

// Card registers, relative to the base port.
inline constexpr std::int32_t RELAY_LOW = 0;   // write: relay outputs 0-7
inline constexpr std::int32_t INPUT_LOW = 1;   // read: isolated inputs 0-7
inline constexpr std::int32_t RELAY_HIGH = 4;  // write: relay outputs 8-15
inline constexpr std::int32_t INPUT_HIGH = 5;  // read: isolated inputs 8-15

// How long a relay is given to operate before its input is read, in milliseconds.
inline constexpr std::uint32_t SETTLE_MS = 10;

// The form-based tester: 16-bit walk numbers, reads kept as signed 16-bit, and ports
// computed on the signed 32-bit base, which may overflow.
struct Width16 {
    using Int = std::int16_t;
    static std::optional<std::int32_t> Port(std::int32_t base, std::int32_t offset);
    static Int FromRead(std::uint16_t value) { return static_cast<Int>(value); }
};

// The dialog-based tester: 32-bit walk numbers, reads widened without sign, and only
// the low 16 bits of the base count; the sum is not reduced again.
struct Width32 {
    using Int = std::int32_t;
    static std::optional<std::int32_t> Port(std::int32_t base, std::int32_t offset)
    {
        return (base & 0xFFFF) + offset;
    }
    static Int FromRead(std::uint16_t value) { return static_cast<Int>(value); }
};

template <class Width>
struct WalkState {
    std::int32_t Address = 0;
    typename Width::Int MyIndex = 0;                    // the bit the next tick drives, 0..15
    std::array<typename Width::Int, 4> PortData{};      // relay low, relay high, input low, input high
};

using WalkState16 = WalkState<Width16>;
using WalkState32 = WalkState<Width32>;

struct WalkStepResult {
    // A port of this tick left the signed 32-bit range: nothing was written or read
    // and the state is as it was. The calling program decides what to do about it.
    bool Overflow = false;
    std::string RelayOut;  // outputs 15..0
    std::string OptoIn;    // inputs 15..0
};

using TickSource = std::function<std::uint32_t()>;

// Performs one tick on state: one write, the settle wait on tick, one read, advance.
template <class Width>
WalkStepResult WalkStep(WalkState<Width>& state, driver::PortDriver& port, const TickSource& tick);

extern template WalkStepResult WalkStep(WalkState16&, driver::PortDriver&, const TickSource&);
extern template WalkStepResult WalkStep(WalkState32&, driver::PortDriver&, const TickSource&);

// Busy-waits on the calling thread until tick has advanced SETTLE_MS past t0.
void Settle(std::uint32_t t0, const TickSource& tick);

// 16 characters '0'/'1', bit 7 of high first and bit 0 of low last; only the low
// 8 bits of each argument count.
std::string FormatBitString(std::int32_t high, std::int32_t low);

}  // namespace walk
