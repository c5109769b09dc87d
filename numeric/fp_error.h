// Floating-point faults. The arithmetic runs with every exception masked; the
// places where a fault must end the computation test the sticky flags and
// throw FloatingPointError before anything they computed is stored.
#pragma once

#include <stdexcept>

class FloatingPointError : public std::runtime_error {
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

// v truncated toward zero to an int. A NaN or a value beyond the range of an
// int is an invalid operation and throws FloatingPointError.
int truncate_to_int(double v);
