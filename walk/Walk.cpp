#include "Walk.h"

namespace walk {

std::optional<std::int32_t> Width16::Port(std::int32_t base, std::int32_t offset)
{
    std::int32_t port = 0;
    if (__builtin_add_overflow(base, offset, &port))
        return std::nullopt;
    return port;
}

void Settle(std::uint32_t t0, const TickSource& tick)
{
    // Unsigned difference, so that the counter wrapping past 2^32 ms neither stalls
    // the wait nor ends it early. At least one more reading is always taken.
    std::uint32_t now = 0;
    do
        now = tick();
    while (static_cast<std::uint32_t>(now - t0) < SETTLE_MS);
}

std::string FormatBitString(std::int32_t high, std::int32_t low)
{
    std::string bits;
    bits.reserve(16);
    for (const std::int32_t byte : {high, low})
        for (int i = 7; i >= 0; --i)
            bits += ((byte >> i) & 1) ? '1' : '0';
    return bits;
}

template <class Width>
WalkStepResult WalkStep(WalkState<Width>& state, driver::PortDriver& port, const TickSource& tick)
{
    using Int = typename Width::Int;
    const int n = state.MyIndex;
    const bool low = n < 8;

    // Both ports are known before anything goes to the card, so an overflowing base
    // never leaves a tick half done (written but not read).
    const auto writePort = Width::Port(state.Address, low ? RELAY_LOW : RELAY_HIGH);
    const auto readPort = Width::Port(state.Address, low ? INPUT_LOW : INPUT_HIGH);
    if (!writePort || !readPort)
        return {.Overflow = true, .RelayOut = {}, .OptoIn = {}};

    auto& data = state.PortData;
    const Int bit = static_cast<Int>(1 << (n % 8));
    data[0] = low ? bit : Int{0};
    data[1] = low ? Int{0} : bit;

    // Only the driven half is written: the other relay register keeps the byte last
    // written to it, although the display shows it as zero.
    port.WritePortByte(*writePort, static_cast<std::uint8_t>(low ? data[0] : data[1]));
    // The relay needs a few milliseconds to operate before its contact reaches the input.
    Settle(tick(), tick);
    const Int read = Width::FromRead(port.ReadPortByte(*readPort));
    data[2] = low ? read : Int{0};
    data[3] = low ? Int{0} : read;

    state.MyIndex = static_cast<Int>((n + 1) % 16);
    return {.Overflow = false,
            .RelayOut = FormatBitString(data[1], data[0]),
            .OptoIn = FormatBitString(data[3], data[2])};
}

template WalkStepResult WalkStep(WalkState16&, driver::PortDriver&, const TickSource&);
template WalkStepResult WalkStep(WalkState32&, driver::PortDriver&, const TickSource&);

}  // namespace walk
