// SPDX-License-Identifier: GPL-3.0-or-later
// parallel_for: every part runs once whatever the width; what a part throws
// comes back to the caller once all parts have ended; the fault flags that
// parts raise on worker threads are seen by the caller's check_fp_errors,
// each kind of fault, with the parts held on worker threads for certain; a
// call from inside a part runs there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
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

// A latch with a bound on the wait: once `count` threads have arrived, all go
// on; a thread that has waited 10 s goes on as well and says so.
class Gathering {
public:
    explicit Gathering(int count) : left_(count) {}

    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--left_ == 0) all_.notify_all();
        return all_.wait_for(lock, std::chrono::seconds(10), [&] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    int left_;
};

// As many parts as threads, each waiting inside its part until every thread
// is inside one: then every part runs on a thread of its own, all but one on
// workers, and only the parts away from the caller's thread fault (at width
// 1 the one part, on the caller's). Each kind of fault must come back.
TEST_P(Width, FaultsOnWorkerThreadsReachTheCaller) {
    struct Fault {
        const char* name;
        FloatingPointError::Kind kind;
        double (*raise)();
    };
    static const Fault kFaults[] = {
        {"division by zero", FloatingPointError::Kind::DivisionByZero,
         [] {
             volatile double zero = 0.0;
             return 1.0 / zero;
         }},
        {"invalid operation", FloatingPointError::Kind::InvalidOperation,
         [] {
             volatile double zero = 0.0;
             return zero / zero;
         }},
        {"overflow", FloatingPointError::Kind::Overflow,
         [] {
             volatile double large = 1e308;
             return large * 10.0;
         }},
    };
    const int width = GetParam();
    const std::thread::id caller = std::this_thread::get_id();
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        clear_fp_errors();
        Gathering everyone(width);
        std::atomic<int> gathered{0};
        std::atomic<int> away{0};
        std::vector<double> out(static_cast<std::size_t>(width));
        parallel_for(out.size(), [&](std::size_t i) {
            if (everyone.arrive_and_wait()) gathered.fetch_add(1);
            const bool here = std::this_thread::get_id() == caller;
            if (!here) away.fetch_add(1);
            out[i] = here && width > 1 ? 1.0 : fault.raise();
        });
        ASSERT_EQ(gathered.load(), width) << "the parts did not all run at once";
        ASSERT_EQ(away.load(), width - 1);
        try {
            check_fp_errors();
            ADD_FAILURE() << "the fault was not seen";
        } catch (const FloatingPointError& e) {
            EXPECT_EQ(e.kind(), fault.kind);
        }
    }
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
