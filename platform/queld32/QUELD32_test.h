#ifndef QUELD32_TEST_H
#define QUELD32_TEST_H
/* Hooks for tests of the library and of programs on its simulated card. The
 * programs themselves never use them. */

#include <stdint.h>

#include "QUELD32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the backend and the trace, so the next call reads QUELD32_PORTS and
 * QUELD32_TRACE again: a fresh card for each test. */
QUELD32_API void QUELD32_TestReset(void);

/* The sim's latched relay registers, high byte << 8 | low byte, or -1 when the
 * backend in use is not the sim. */
QUELD32_API int32_t QUELD32_TestSimRelays(void);

/* Replaces the sim's clock (microseconds, monotonic); 0 restores the real one. */
QUELD32_API void QUELD32_TestSetClock(uint64_t (*nowMicroseconds)(void));

/* Makes the next backend opened see errno err from its setup call (ioperm, or
 * open of the device); 0 turns the fault off. */
QUELD32_API void QUELD32_TestInjectSetupErrno(int err);

#ifdef __cplusplus
}
#endif

#endif
