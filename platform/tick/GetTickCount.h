#pragma once
#include <cstdint>

// Milliseconds since boot, truncated to 32 bits: it wraps every 49.7 days, and
// every user of it must compare readings in unsigned 32-bit arithmetic.
std::uint32_t GetTickCount();
