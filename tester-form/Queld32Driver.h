#pragma once
// The port driver as NOVR16 reaches it: the library's two entries, declared by name
// and each bound at its own first call. A library or entry that is missing is a
// run-time error at that call, which ends the program.

#include "Forms.h"
#include "PortDriver.h"
#include "QUELD32.h"

class Queld32Driver final : public driver::PortDriver {
public:
    std::uint16_t ReadPortByte(std::int32_t port) override { return readPortByte(port); }
    void WritePortByte(std::int32_t port, std::uint8_t value) override { writePortByte(port, value); }

private:
    // The library's own declarations give the signatures; nothing links against it.
    forms::Declare<decltype(::ReadPortByte)> readPortByte{"libQUELD32.so", "ReadPortByte"};
    forms::Declare<decltype(::WritePortByte)> writePortByte{"libQUELD32.so", "WritePortByte"};
};
