#pragma once
// The card as the check's library reaches it: libQUELD32's two entries, bound when the
// program loads.

#include "PortDriver.h"
#include "QUELD32.h"

class Queld32Port final : public driver::PortDriver {
public:
    std::uint16_t ReadPortByte(std::int32_t port) override { return ::ReadPortByte(port); }
    void WritePortByte(std::int32_t port, std::uint8_t value) override { ::WritePortByte(port, value); }
};
