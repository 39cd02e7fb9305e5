#pragma once
// Millisecond uptime: the monotonic clock in milliseconds, truncated to 32 bits so that
// count-down arithmetic sees the same wrap as a 32-bit tick counter.
#include <cstdint>

namespace platform {

uint32_t uptimeMs();

}  // namespace platform
