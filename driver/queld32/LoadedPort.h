#pragma once
// The port driver bound to libQUELD32 when the program loads: each call goes straight
// to the library's entry of the same name. A program that links this and the linker's
// immediate binding stops before it starts when the library or an entry is missing.

#include "PortDriver.h"

namespace driver {

class LoadedPort final : public PortDriver {
public:
    // The library's ReadPortByte: the byte in the low 8 bits, or DRIVER_ABSENT.
    std::uint16_t ReadPortByte(std::int32_t port) override;
    // The library's WritePortByte.
    void WritePortByte(std::int32_t port, std::uint8_t value) override;
};

}  // namespace driver
