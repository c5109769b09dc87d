// SPDX-License-Identifier: GPL-3.0-or-later
// The twin's divergence as the page's views read it: for every sample of a
// page whose twin runs (simulation/twin.h), the time, log10 of the distance
// between the two states and the running estimate of the largest Lyapunov
// exponent, kept in a bounded ring since the twin's last start.
//
// Storage: 24 bytes a point, at most kDefaultCapacity = 10^6 points (24 MB),
// in chunks of up to 1 MiB allocated as points arrive, so a twin never shown
// costs nothing; once the ring is full the oldest point is overwritten, and
// appending allocates nothing more (O(1)).
//
// What is kept: a sample whose twin start (Sample::twin_run) differs from
// the one held empties the ring and starts it with its own point (the start:
// log10 delta, lambda not yet known, NaN); a sample without a twin empties
// it. Samples of a stopped twin add no point (the twin no longer moves) but
// say that it stopped; Strobe samples are passed over. A distance that is
// not finite and positive is kept as NaN, a gap in the curve.
//
// take() never throws: when memory for a new chunk cannot be had, the ring
// is capped at the chunks it holds (the oldest points fall off earlier).
#pragma once

#include "shell/sample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace views {

class Divergence : public page::SampleSink {
public:
    static constexpr std::size_t kDefaultCapacity = 1'000'000;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    struct Point {
        double t;
        double log10_distance;  // NaN when the distance is 0 or not finite
        double lambda;          // per time unit; NaN while not known
    };

    explicit Divergence(std::size_t capacity = kDefaultCapacity);
    ~Divergence() override;
    Divergence(const Divergence&) = delete;
    Divergence& operator=(const Divergence&) = delete;

    void take(const page::Sample& sample) noexcept override;

    // Empties the ring and releases its memory; the next sample with a twin
    // starts it again.
    void clear() noexcept;

    std::size_t capacity() const noexcept { return limit_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Point i, 0 the oldest held, size() - 1 the newest.
    Point point(std::size_t i) const noexcept;

    // The twin as the last sample told it: the number of its start (0: no
    // twin), whether it still runs, and its latest values (NaN when none).
    std::uint64_t twin_run() const noexcept { return twin_run_; }
    bool running() const noexcept { return running_; }
    double log10_distance() const noexcept { return log10_distance_; }
    double lambda() const noexcept { return lambda_; }

    // Moves on every point taken, every change of the twin's state and every
    // emptying: a reader redraws only when it moved. run() moves when the
    // ring starts anew (a new start of the twin, clear()).
    std::uint64_t changes() const noexcept { return changes_; }
    std::uint64_t run() const noexcept { return run_; }

private:
    void start(std::uint64_t twin_run) noexcept;
    void append(const Point& p) noexcept;

    std::size_t max_capacity_;
    std::size_t per_chunk_;
    std::size_t limit_;
    std::vector<std::unique_ptr<Point[]>> chunks_;
    std::size_t head_ = 0;  // slot of the oldest point
    std::size_t size_ = 0;
    std::uint64_t twin_run_ = 0;
    bool running_ = false;
    double log10_distance_;
    double lambda_;
    std::uint64_t changes_ = 0;
    std::uint64_t run_ = 0;
};

}  // namespace views
