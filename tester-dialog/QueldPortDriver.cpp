/*
 * Forwards the driver's reads and writes to the library's global functions; without the leading ::
 * each method would call itself.
 */
#include "QueldPortDriver.h"

#include "QUELD32.h"

std::uint16_t QueldPortDriver::ReadPortByte(std::int32_t port)
{
    return ::ReadPortByte(port);
}

void QueldPortDriver::WritePortByte(std::int32_t port, std::uint8_t value)
{
    ::WritePortByte(port, value);
}
