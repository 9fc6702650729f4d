#ifndef QUELD32_H
#define QUELD32_H
/* The port driver library: one byte read and one byte write in the PC's I/O port
 * space. Which ports it reaches, real or simulated, is chosen once, at the first
 * call, by the setting QUELD32_PORTS; QUELD32_TRACE=PATH records every call. */

#include <stdint.h>

#define QUELD32_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The byte at port in the low 8 bits, or 0xAA55 when the port cannot be reached:
 * no kernel access, a setting that could not be parsed, or a port outside 0..0xFFFF. */
QUELD32_API uint16_t ReadPortByte(int32_t port);

/* Latches value at port; does nothing where a read would give 0xAA55. */
QUELD32_API void WritePortByte(int32_t port, uint8_t value);

#ifdef __cplusplus
}
#endif

#endif
