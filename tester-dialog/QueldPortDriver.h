#pragma once
// The port driver of PLOM16: the entries of libQUELD32, linked at load time and bound
// at once, so that a library without them stops the program before it starts.

#include "PortDriver.h"

class QueldPortDriver final : public driver::PortDriver {
public:
    std::uint16_t ReadPortByte(std::int32_t port) override;
    void WritePortByte(std::int32_t port, std::uint8_t value) override;
};
