#include "Backend.h"

#include <array>
#include <atomic>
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

// A KL-NOVR-16 on a bench harness. A relay contact takes operateMs to follow its
// coil, so an input read too soon after the write still shows the old state.
class SimBackend final : public Backend {
public:
    explicit SimBackend(const SimOptions& options) : m_options(options)
    {
        for (int i = 0; i < 16; ++i)
            m_wireOf[i] = i;
        for (const auto& [a, b] : options.swaps)
            std::swap(m_wireOf[a], m_wireOf[b]);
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
        for (int bit = 0; bit < 16; ++bit) {
            if (((next ^ m_relays) >> bit) & 1) {
                m_contacts[bit] = Contact(bit, now);  // a relay switched again mid-travel starts from where its contact is
                m_changedAt[bit] = now;
            }
        }
        m_relays = next;
    }

    std::int32_t Relays() const { return m_relays; }

private:
    static std::uint64_t Now()
    {
        const ClockFunction clock = simClock.load();
        return clock ? clock() : NowMicroseconds();
    }

    // The contact of relay bit: the coil's state once operated, else where it was.
    bool Contact(int bit, std::uint64_t now) const
    {
        const bool coil = (m_relays >> bit) & 1;
        return now - m_changedAt[bit] >= std::uint64_t{m_options.operateMs} * 1000 ? coil : m_contacts[bit];
    }

    std::uint16_t Inputs() const
    {
        const std::uint64_t now = Now();
        std::uint16_t inputs = 0;
        for (int input = 0; input < 16; ++input)
            if (m_options.loopback && Contact(m_wireOf[input], now))
                inputs |= static_cast<std::uint16_t>(1 << input);
        for (const auto& [input, level] : m_options.stuck)
            inputs = static_cast<std::uint16_t>(level ? inputs | (1 << input) : inputs & ~(1 << input));
        return inputs;
    }

    SimOptions m_options;
    std::array<int, 16> m_wireOf{};
    std::uint16_t m_relays = 0;
    std::array<bool, 16> m_contacts{};
    std::array<std::uint64_t, 16> m_changedAt{};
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
