// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the kind of a floating-point fault in a test.
#pragma once

#include "numeric/fp_error.h"

#include <optional>

// The kind of the FloatingPointError that f throws, or nothing if it returns.
template <class F>
std::optional<FloatingPointError::Kind> fp_error_kind(F f) {
    try {
        f();
    } catch (const FloatingPointError& e) {
        return e.kind();
    }
    return std::nullopt;
}
