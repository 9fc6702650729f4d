#include "PortDriver.h"

namespace driver {

void ProbeDriver(PortDriver& port, const WarningBox& showWarning)
{
    // Port 0x61 exists on every PC, so only a missing kernel driver makes it read
    // as the sentinel; a card that is absent or miswired cannot.
    if (port.ReadPortByte(PROBE_PORT) == DRIVER_ABSENT)
        showWarning(PROBE_WARNING_TITLE, PROBE_WARNING_TEXT);
}

}  // namespace driver
