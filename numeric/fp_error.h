// SPDX-License-Identifier: GPL-3.0-or-later
// Floating-point faults. The arithmetic runs with every exception masked; the
// places where a fault must end the computation test the sticky flags and
// throw FloatingPointError before anything they computed is stored.
#pragma once

#include "messages/messages.h"

#include <cmath>
#include <limits>
#include <new>

// The message is the catalogue's for the kind (msg::Id::InvalidOperation,
// DivisionByZero, Overflow).
class FloatingPointError : public msg::Error {
public:
    enum class Kind { InvalidOperation, DivisionByZero, Overflow };

    explicit FloatingPointError(Kind kind);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Clears the invalid, division-by-zero and overflow flags.
void clear_fp_errors() noexcept;

// Tests the invalid, division-by-zero and overflow flags and clears them.
// When one is set, throws FloatingPointError: division by zero first, then
// invalid operation, then overflow when several are set.
void check_fp_errors();

// The value of f(), computed with the fault flags cleared, or NaN when it
// ends with a FloatingPointError (or finds no memory for its scratch); the
// flags are cleared again on the way out.
// For values that are only shown (the energy of a view), so that a value
// that cannot be computed shows as missing instead of ending the handler.
template <class F>
double value_or_nan(F&& f) {
    clear_fp_errors();
    double value;
    try {
        value = f();
    } catch (const FloatingPointError&) {
        value = std::numeric_limits<double>::quiet_NaN();
    } catch (const std::bad_alloc&) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    clear_fp_errors();
    return value;
}

// v truncated toward zero to an int. A NaN or a value beyond the range of an
// int is an invalid operation and throws FloatingPointError. The values that
// truncate into [INT_MIN, INT_MAX] are exactly those with -2^31 - 1 < v <
// 2^31. The NaN test comes first and is a quiet one, so a rejected NaN leaves
// no flag behind. (Inline: the figures of thousands of bodies convert every
// coordinate they draw.)
inline int truncate_to_int(double v) {
    if (std::isnan(v) || !(v > -2147483649.0 && v < 2147483648.0)) {
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
    }
    return static_cast<int>(v);
}
