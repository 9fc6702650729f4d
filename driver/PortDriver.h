#pragma once
// The port driver as both testers see it: one byte read and one byte write by
// port number, and the start-up check that tells whether the kernel side answers.

#include <cstdint>
#include <functional>
#include <string_view>

namespace driver {

// What a read yields when the kernel driver is not loaded; never a real byte.
inline constexpr std::uint16_t DRIVER_ABSENT = 0xAA55;

// The two operations a program makes on the card. Implementations bind them to the
// driver library in the program's own manner (by name on first use, or at load).
class PortDriver {
public:
    virtual ~PortDriver() = default;
    // The byte read in the low 8 bits, or DRIVER_ABSENT when the port is unreachable.
    virtual std::uint16_t ReadPortByte(std::int32_t port) = 0;
    // Latches value at port.
    virtual void WritePortByte(std::int32_t port, std::uint8_t value) = 0;
};

// Shows a modal message box; supplied by the program, which owns its windows.
using WarningBox = std::function<void(std::string_view title, std::string_view text)>;

inline constexpr std::int32_t PROBE_PORT = 0x61;
inline constexpr std::string_view PROBE_WARNING_TITLE = "Warning";
inline constexpr std::string_view PROBE_WARNING_TEXT =
    "QUELDNT.SYS not detected. Please copy QUELDNT.SYS into [NT]/system32/drivers "
    "and re-run this sample.";

// Reads the fixed system port once and warns through showWarning when the kernel
// driver is missing. Start-up goes on either way; the result is not kept.
void ProbeDriver(PortDriver& port, const WarningBox& showWarning);

}  // namespace driver
