// SPDX-License-Identifier: GPL-3.0-or-later
// Floating-point faults, found by testing the sticky status flags.
//
// All exceptions stay masked (no trap is ever enabled), so an invalid
// operation, a division by zero or an overflow only raises its flag and yields
// a NaN or an infinity. The computations that must not go on with such a value
// call check_fp_errors() at their checkpoints, and the fault becomes a
// FloatingPointError there. Underflow and inexact results are not faults and
// are neither tested nor cleared here.
#include "numeric/fp_error.h"

#include <cfenv>
#include <cmath>

namespace {

constexpr int kFaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

msg::Id message_of(FloatingPointError::Kind kind) {
    switch (kind) {
        case FloatingPointError::Kind::InvalidOperation:
            return msg::Id::InvalidOperation;
        case FloatingPointError::Kind::DivisionByZero:
            return msg::Id::DivisionByZero;
        case FloatingPointError::Kind::Overflow:
            return msg::Id::Overflow;
    }
    return msg::Id::InvalidOperation;
}

}  // namespace

// The message is the text the error box shows for this kind of fault.
FloatingPointError::FloatingPointError(Kind kind)
    : msg::Error(msg::Message(message_of(kind))), kind_(kind) {}

// Lowers the three fault flags; the other flags are left as they are.
void clear_fp_errors() noexcept {
    std::feclearexcept(kFaultFlags);
}

// Reads the three fault flags once, lowers them, and throws for the first one
// set in the order division by zero, invalid operation, overflow. Because the
// flags are sticky, a call sees every fault since the previous check or clear,
// wherever in between it happened.
void check_fp_errors() {
    const int raised = std::fetestexcept(kFaultFlags);
    if (raised == 0) {
        return;
    }
    std::feclearexcept(kFaultFlags);
    if (raised & FE_DIVBYZERO) {
        throw FloatingPointError(FloatingPointError::Kind::DivisionByZero);
    }
    if (raised & FE_INVALID) {
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    }
    throw FloatingPointError(FloatingPointError::Kind::Overflow);
}
