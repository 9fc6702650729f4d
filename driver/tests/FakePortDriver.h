#pragma once
// A port driver that records every call in order and answers reads from a script.

#include "PortDriver.h"

#include <cstdint>
#include <functional>
#include <vector>

struct PortCall {
    char kind;  // 'R', 'W', or 'T' for a tick reading logged by a test's tick source
    std::int32_t port;
    std::uint32_t value;
    bool operator==(const PortCall&) const = default;
};

class FakePortDriver : public driver::PortDriver {
public:
    std::function<std::uint16_t(std::int32_t)> answer = [](std::int32_t) -> std::uint16_t { return 0; };
    std::vector<PortCall> calls;

    std::uint16_t ReadPortByte(std::int32_t port) override
    {
        const std::uint16_t value = answer(port);
        calls.push_back({'R', port, value});
        return value;
    }
    void WritePortByte(std::int32_t port, std::uint8_t value) override { calls.push_back({'W', port, value}); }
};
