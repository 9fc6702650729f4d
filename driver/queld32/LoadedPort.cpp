/*
 * Forwards port access to the library's global functions; without the :: each method would call
 * itself.
 */
#include "LoadedPort.h"

#include "QUELD32.h"

namespace driver {

std::uint16_t LoadedPort::ReadPortByte(std::int32_t port)
{
    return ::ReadPortByte(port);
}

void LoadedPort::WritePortByte(std::int32_t port, std::uint8_t value)
{
    ::WritePortByte(port, value);
}

}  // namespace driver
