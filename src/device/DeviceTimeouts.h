#pragma once

#include <chrono>
#include <optional>

namespace cfgvault {

// A silent device must not hold a run for ever: connecting (the TLS handshake
// included) gives up after `connect`, and a transfer that receives nothing for
// `stall` gives up. A device that keeps sending a trickle defeats both, so the
// whole of one attempt, every request it takes, also has a deadline. Each is
// one failed attempt. Tests shorten them.
struct DeviceTimeouts {
    // What an attempt gets when nothing else is said.
    static constexpr std::chrono::milliseconds DefaultAttempt{300'000};
    // The user's name of the setting that holds it, as failures cite it.
    static constexpr const char* AttemptSetting = "attempt-deadline";

    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds stall{30'000};
    // None: the run takes the user's setting, a request on its own DefaultAttempt.
    std::optional<std::chrono::milliseconds> attempt = std::nullopt;

    std::chrono::milliseconds attemptDeadline() const { return attempt.value_or(DefaultAttempt); }
};

} // namespace cfgvault
