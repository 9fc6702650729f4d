#include "Backend.h"

#include <array>
#include <atomic>
#include <optional>
#include <time.h>

namespace queld32 {
namespace {

std::atomic<ClockFunction> simClock{nullptr};

// Port 0x61 of a PC: timer 2 output high, speaker off. Any answer but the sentinel
// tells the start-up check that the driver is there.
constexpr std::uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr std::uint16_t SYSTEM_CONTROL_VALUE = 0x20;
constexpr std::uint16_t EMPTY_BUS = 0xFF;
constexpr std::uint16_t CARD_PORTS = 8;

// How long each half of a chatter lasts: a bouncing input reads its new level, then
// its old one, in turns of this length, so the same bounce reads the same every time.
constexpr std::uint64_t CHATTER_US = 250;

// A KL-NOVR-16 on a bench harness. A relay contact takes its operate time to follow
// its coil, so an input read too soon after the write still shows the old state.
class SimBackend final : public Backend {
public:
    explicit SimBackend(const SimOptions& options) : m_options(options)
    {
        for (int i = 0; i < 16; ++i) {
            m_wireOf[i] = i;
            m_relay[i].operateUs = m_relay[i].releaseUs = std::uint64_t{options.operateMs} * 1000;
        }
        for (const auto& [a, b] : options.swaps)
            std::swap(m_wireOf[a], m_wireOf[b]);
        for (const auto& [relay, operateMs, releaseMs] : options.slow) {
            m_relay[relay].operateUs = std::uint64_t(operateMs) * 1000;
            m_relay[relay].releaseUs = std::uint64_t(releaseMs) * 1000;
        }
        for (const auto& [input, ms] : options.bounce)
            m_bounceUs[input] = std::uint64_t(ms) * 1000;
    }

    std::uint16_t Read(std::uint16_t port) override
    {
        if (m_options.absent)
            return UNREACHABLE;
        if (port == SYSTEM_CONTROL_PORT)
            return SYSTEM_CONTROL_VALUE;
        const int offset = port - m_options.base;
        if (offset < 0 || offset >= CARD_PORTS)
            return EMPTY_BUS;
        switch (offset) {
        case 0: return m_relays & 0xFF;
        case 4: return m_relays >> 8;
        case 1: return Inputs() & 0xFF;
        case 5: return Inputs() >> 8;
        default: return EMPTY_BUS;
        }
    }

    void Write(std::uint16_t port, std::uint8_t value) override
    {
        if (m_options.absent)
            return;
        const int offset = port - m_options.base;
        if (offset != 0 && offset != 4)
            return;
        const int shift = offset == 0 ? 0 : 8;
        const std::uint16_t next = static_cast<std::uint16_t>((m_relays & ~(0xFF << shift)) | (value << shift));
        const std::uint64_t now = Now();
        for (int bit = 0; bit < 16; ++bit)
            if (((next ^ m_relays) >> bit) & 1)
                m_relay[bit].Switch((next >> bit) & 1, now);
        m_relays = next;
    }

    std::int32_t Relays() const { return m_relays; }

private:
    // One relay: its coil as last written, and its contact on its way to follow it.
    struct Relay {
        std::uint64_t operateUs = 0, releaseUs = 0;
        bool coil = false;
        bool from = false;           // where the contact was when the coil last switched
        std::uint64_t switchedAt = 0;
        std::optional<std::uint64_t> earlierMove;  // when the contact last moved before that

        std::uint64_t TravelUs() const { return coil ? operateUs : releaseUs; }
        bool Arrived(std::uint64_t now) const { return now - switchedAt >= TravelUs(); }
        bool Contact(std::uint64_t now) const { return Arrived(now) ? coil : from; }
        // When the contact last reached a new place, if it ever moved.
        std::optional<std::uint64_t> LastMove(std::uint64_t now) const
        {
            return Arrived(now) && coil != from ? std::optional(switchedAt + TravelUs()) : earlierMove;
        }
        // A coil switched again mid-travel starts from where its contact still is.
        void Switch(bool on, std::uint64_t now)
        {
            earlierMove = LastMove(now);
            from = Contact(now);
            coil = on;
            switchedAt = now;
        }
    };

    static std::uint64_t Now()
    {
        const ClockFunction clock = simClock.load();
        return clock ? clock() : NowMicroseconds();
    }

    // What input reads through its wire: the contact's level, or while it chatters
    // after a move, the new and the old level in turns.
    bool Wire(int input, std::uint64_t now) const
    {
        const Relay& relay = m_relay[m_wireOf[input]];
        const bool level = relay.Contact(now);
        const auto moved = relay.LastMove(now);
        if (!moved || now - *moved >= m_bounceUs[input])
            return level;
        return ((now - *moved) / CHATTER_US) % 2 == 0 ? level : !level;
    }

    std::uint16_t Inputs() const
    {
        const std::uint64_t now = Now();
        std::uint16_t inputs = 0;
        for (int input = 0; input < 16; ++input)
            if (m_options.loopback && Wire(input, now))
                inputs |= static_cast<std::uint16_t>(1 << input);
        // Wires joined in a chain all carry what any of them does.
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [a, b] : m_options.shorts) {
                const bool either = ((inputs >> a) | (inputs >> b)) & 1;
                const auto joined = static_cast<std::uint16_t>(either ? inputs | (1 << a) | (1 << b) : inputs);
                changed |= joined != inputs;
                inputs = joined;
            }
        }
        for (const auto& [input, level] : m_options.stuck)
            inputs = static_cast<std::uint16_t>(level ? inputs | (1 << input) : inputs & ~(1 << input));
        return inputs;
    }

    SimOptions m_options;
    std::array<int, 16> m_wireOf{};
    std::array<Relay, 16> m_relay{};
    std::array<std::uint64_t, 16> m_bounceUs{};
    std::uint16_t m_relays = 0;
};

}  // namespace

std::uint64_t NowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void SetSimClock(ClockFunction clock) { simClock.store(clock); }

std::unique_ptr<Backend> MakeSimBackend(const SimOptions& options)
{
    return std::make_unique<SimBackend>(options);
}

std::int32_t SimRelays(Backend& backend)
{
    const auto* sim = dynamic_cast<SimBackend*>(&backend);
    return sim ? sim->Relays() : -1;
}

}  // namespace queld32
