// SPDX-License-Identifier: GPL-3.0-or-later
// parallel_for: every part runs once whatever the width; what a part throws
// comes back to the caller once all parts have ended; the fault flags that
// parts raise on worker threads are seen by the caller's check_fp_errors; a
// call from inside a part runs there.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/parallel.h"

namespace {

class Width : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { before_ = set_parallel_width(GetParam()); }
    void TearDown() override { set_parallel_width(before_); }

private:
    int before_ = 1;
};

TEST_P(Width, EveryPartRunsOnce) {
    for (const std::size_t parts : {0u, 1u, 3u, 64u, 1000u}) {
        std::vector<std::atomic<int>> runs(parts);
        parallel_for(parts, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(runs[i].load(), 1) << "part " << i << " of " << parts;
    }
}

TEST_P(Width, AnExceptionComesBackAfterEveryPart) {
    std::atomic<int> ended{0};
    EXPECT_THROW(parallel_for(40,
                              [&](std::size_t i) {
                                  ended.fetch_add(1);
                                  if (i == 7) throw std::runtime_error("the eighth of forty");
                              }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 40);
}

TEST_P(Width, FaultsOfEveryPartReachTheCaller) {
    clear_fp_errors();
    volatile double zero = 0.0;
    std::vector<double> out(32);
    parallel_for(out.size(), [&](std::size_t i) { out[i] = i == 31 ? 1.0 / zero : 1.0; });
    try {
        check_fp_errors();
        FAIL() << "the division by zero was not seen";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.kind(), FloatingPointError::Kind::DivisionByZero);
    }
    parallel_for(out.size(), [&](std::size_t i) { out[i] = 2.0 * static_cast<double>(i); });
    EXPECT_NO_THROW(check_fp_errors());  // a clean call raises nothing
}

TEST_P(Width, ACallInsideAPartRunsThere) {
    std::vector<std::atomic<int>> runs(8 * 8);
    parallel_for(8, [&](std::size_t i) {
        parallel_for(8, [&](std::size_t j) { runs[i * 8 + j].fetch_add(1); });
    });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, Width, ::testing::Values(1, 2, 8));

}  // namespace
