// SPDX-License-Identifier: GPL-3.0-or-later
// The Runge-Kutta step: the stages it evaluates, the value it combines, and
// what it leaves alone when an evaluation fails.
#include "numeric/rk4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"

namespace {

// What the derivative function was handed on each call.
struct Call {
    double t;
    double y0;
    double y1;
};

struct Recorder {
    std::vector<Call> calls;
    int throw_on_call = 0;  // 1-based; 0 never throws
};

// dy/dt = (y1, t - y0), recording its arguments.
void recorded_oscillator(void* system, double t, const double* y, double* dydt) {
    auto* r = static_cast<Recorder*>(system);
    r->calls.push_back({t, y[0], y[1]});
    if (static_cast<int>(r->calls.size()) == r->throw_on_call) {
        throw std::runtime_error("derivative failed");
    }
    dydt[0] = y[1];
    dydt[1] = t - y[0];
}

TEST(Rk4StepTest, PassesStagesToDerivativeAndCombinesThem) {
    clear_fp_errors();
    Recorder rec;
    const double y[2] = {1.0, 0.5};
    double y_before[2];
    std::memcpy(y_before, y, sizeof y);
    double out[2] = {0.0, 0.0};

    rk4_step(&rec, 0.1, 2, recorded_oscillator, 2.0, y, out);

    // Each stage value is the double nearest the decimal shown, so the
    // comparisons are exact.
    const Call expected[4] = {
        {2.0, 1.0, 0.5},
        {2.05, 1.025, 0.55},
        {2.05, 1.0275, 0.55125},
        {2.1, 1.055125, 0.60225},
    };
    ASSERT_EQ(rec.calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.calls[i].t, expected[i].t);
        EXPECT_EQ(rec.calls[i].y0, expected[i].y0);
        EXPECT_EQ(rec.calls[i].y1, expected[i].y1);
    }

    EXPECT_DOUBLE_EQ(out[0], 1.0550791666666668);
    if constexpr (std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits) {
        // 1 + 0.330475 / 6 correctly rounded; summing in double instead would
        // give the next double up, 1.0550791666666668.
        EXPECT_EQ(out[0], 1.0550791666666666);
    }
    EXPECT_EQ(out[1], 0.60233125);
    EXPECT_EQ(std::memcmp(y, y_before, sizeof y), 0);
}

void constant_three(void*, double, const double*, double* dydt) {
    dydt[0] = 3.0;
}
void exponential(void*, double, const double* y, double* dydt) {
    dydt[0] = y[0];
}
void cubic_in_time(void*, double t, const double*, double* dydt) {
    dydt[0] = t * t * t;
}

struct ScalarCase {
    const char* name;
    DvdtFunction dvdt;
    double t;
    double y;
    double h;
    double expected;
};

// One step's exact value: y + h c for a constant; the Taylor polynomial
// 1 + 1 + 1/2 + 1/6 + 1/24 for y' = y; Simpson's rule, exact for a cubic in t,
// for y' = t^3 (the integral of t^3 over [1, 2] is 15/4).
const ScalarCase kScalarCases[] = {
    {"constant", constant_three, 0.0, 1.0, 0.5, 2.5},
    {"exponential", exponential, 0.0, 1.0, 1.0, 65.0 / 24.0},
    {"cubic_in_time", cubic_in_time, 1.0, 0.0, 1.0, 3.75},
};

TEST(Rk4StepTest, ScalarEquationsGiveTheirOneStepValues) {
    clear_fp_errors();
    for (const ScalarCase& c : kScalarCases) {
        SCOPED_TRACE(c.name);
        double out = 0.0;
        rk4_step(nullptr, c.h, 1, c.dvdt, c.t, &c.y, &out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Rk4StepTest, FailingDerivativeLeavesStateAndOutputUntouched) {
    clear_fp_errors();
    Recorder rec;
    rec.throw_on_call = 2;
    const double y[2] = {1.0, 0.5};
    double y_before[2];
    std::memcpy(y_before, y, sizeof y);
    const double sentinel = -12345.678;
    double out[2] = {sentinel, sentinel};

    EXPECT_THROW(rk4_step(&rec, 0.1, 2, recorded_oscillator, 2.0, y, out), std::runtime_error);

    EXPECT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(std::memcmp(y, y_before, sizeof y), 0);
    EXPECT_EQ(out[0], sentinel);
    EXPECT_EQ(out[1], sentinel);
}

// A derivative that never checks the flags itself.
void dbl_max(void*, double, const double*, double* dydt) {
    dydt[0] = DBL_MAX;
}

TEST(Rk4StepTest, OverflowOfTheStepsOwnArithmeticIsRaised) {
    clear_fp_errors();
    const double y = DBL_MAX;
    double out = 0.0;
    // 0.5 k1 + y already overflows in the first trial state, and nothing
    // but the step's closing check looks at the flags.
    EXPECT_EQ(fp_error_kind([&] { rk4_step(nullptr, 1.0, 1, dbl_max, 0.0, &y, &out); }),
              FloatingPointError::Kind::Overflow);
    EXPECT_EQ(out, std::numeric_limits<double>::infinity());
    EXPECT_NO_THROW(check_fp_errors());
}

}  // namespace
