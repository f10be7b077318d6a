#pragma once

#include <chrono>

namespace cfgvault {

// A silent device must not hold a run for ever: connecting (the TLS handshake
// included) gives up after `connect`, and a transfer that receives nothing for
// `stall` gives up. Either is one failed attempt. Tests shorten both.
struct DeviceTimeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds stall{30'000};
};

} // namespace cfgvault
