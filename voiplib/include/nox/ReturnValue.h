#pragma once

#include <cstdint>

#include "nox/Export.h"

namespace nox {

/// What an operation achieved.
enum ReturnCode : std::int32_t {
    NotAvailable = 0,  ///< the current state does not offer the operation
    Success = 1,       ///< a state change took place, or a yes/no query answered yes
    Failure = 2,       ///< a state change did not take place, or a query answered no
    Done = 3,          ///< the gateway acknowledged the request, or a local action succeeded
    Refused = 4,       ///< the gateway denied the request with reason 1, or the arbiter turned it away
    Error = 5,         ///< no usable result: time-out, lost link, unexpected answer, bad argument
};

/// The manager state a result refers to. Only the numbers are binding.
enum StateId : std::int32_t {
    Disconnected = 0,
    Idle = 1,
    Receiving = 2,
    Sending = 3,
    Administrating = 4,
    Transmitting = 5,
    NoState = 6,
};

/// The result of every link operation: a code and the state it refers to.
class NOX_EXPORT ReturnValue {
public:
    constexpr ReturnValue(ReturnCode code, StateId state) noexcept : code_(code), state_(state) {}

    constexpr ReturnCode getCode() const noexcept { return code_; }
    constexpr StateId getStateId() const noexcept { return state_; }

    constexpr operator ReturnCode() const noexcept { return code_; }
    constexpr operator StateId() const noexcept { return state_; }

    friend constexpr bool operator==(const ReturnValue&, const ReturnValue&) = default;

private:
    ReturnCode code_;
    StateId state_;
};

static_assert(sizeof(ReturnValue) == 8, "two 32-bit words, code first");

}  // namespace nox
