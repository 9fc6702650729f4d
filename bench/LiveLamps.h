#pragma once
// The card's state as the last sample saw it, handed from the run's thread to the
// window's: the run only overwrites it, the window reads it at its own pace, so no
// sample ever queues an event.

#include <atomic>
#include <cstdint>

class LiveLamps {
public:
    void publish(std::uint16_t relays, std::uint16_t inputs)
    {
        m_state.store(std::uint32_t(relays) << 16 | inputs, std::memory_order_relaxed);
    }
    void reset() { m_state.store(0, std::memory_order_relaxed); }
    std::uint16_t relays() const { return std::uint16_t(m_state.load(std::memory_order_relaxed) >> 16); }
    std::uint16_t inputs() const { return std::uint16_t(m_state.load(std::memory_order_relaxed)); }
    // Both at once, relays << 16 | inputs, from the same sample.
    std::uint32_t both() const { return m_state.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> m_state{0};
};
