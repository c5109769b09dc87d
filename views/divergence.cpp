// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/divergence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace views {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double log10_of(double d) { return std::isfinite(d) && d > 0.0 ? std::log10(d) : kNaN; }

}  // namespace

// A full chunk holds 43690 points of 24 bytes, so the default capacity takes 23 chunks, the last
// one shorter. A capacity of 0 counts as 1, which keeps the divisions by per_chunk_ valid.
Divergence::Divergence(std::size_t capacity)
    : max_capacity_(std::max<std::size_t>(1, capacity)),
      per_chunk_(std::max<std::size_t>(1, std::min(max_capacity_, kChunkBytes / sizeof(Point)))),
      limit_(max_capacity_),
      log10_distance_(kNaN),
      lambda_(kNaN) {}

Divergence::~Divergence() = default;

void Divergence::clear() noexcept {
    chunks_.clear();
    chunks_.shrink_to_fit();
    limit_ = max_capacity_;
    head_ = 0;
    size_ = 0;
    twin_run_ = 0;
    running_ = false;
    log10_distance_ = lambda_ = kNaN;
    ++changes_;
    ++run_;
}

Divergence::Point Divergence::point(std::size_t i) const noexcept {
    // i must be below size(); that also ensures limit_ is not 0 here.
    const std::size_t slot = (head_ + i) % limit_;
    return chunks_[slot / per_chunk_][slot % per_chunk_];
}

void Divergence::start(std::uint64_t twin_run) noexcept {
    // The chunks stay allocated and are filled again from slot 0; only clear() gives them back.
    head_ = 0;
    size_ = 0;
    limit_ = max_capacity_;  // a ring capped by a refused chunk tries again
    twin_run_ = twin_run;
    ++run_;
}

void Divergence::append(const Point& p) noexcept {
    std::size_t slot;
    if (size_ < limit_) {
        slot = size_;  // not yet full: head is 0 and the slots fill in order
        const std::size_t c = slot / per_chunk_;
        if (c >= chunks_.size()) {
            try {
                chunks_.reserve(c + 1);
                const std::size_t points = std::min(per_chunk_, limit_ - c * per_chunk_);
                chunks_.push_back(std::make_unique_for_overwrite<Point[]>(points));
            } catch (const std::bad_alloc&) {
                limit_ = size_;  // keep what is held: the ring ends here
            }
        }
    }
    // Tested again because a refused chunk has just lowered limit_ to size_; the point then
    // overwrites the oldest instead.
    if (size_ < limit_) {
        ++size_;
    } else {
        if (size_ == 0) return;  // not a single point could be had
        slot = head_;
        head_ = (head_ + 1) % limit_;
    }
    chunks_[slot / per_chunk_][slot % per_chunk_] = p;
}

void Divergence::take(const page::Sample& sample) noexcept {
    if (sample.kind == page::Sample::Kind::Strobe) return;
    if (sample.twin_run == 0) {
        // Clears only when something is held, so a page without a twin does not move changes() and
        // run() at every sample.
        if (twin_run_ != 0 || size_ != 0) clear();
        return;
    }
    const bool fresh = sample.twin_run != twin_run_;
    if (fresh) start(sample.twin_run);
    const bool was_running = running_;
    running_ = sample.twin_running;
    // A new start gives its point even if the twin is already stopped.
    if (running_ || fresh) {
        log10_distance_ = log10_of(sample.twin_distance);
        lambda_ = sample.lyapunov;
        append({sample.t, log10_distance_, lambda_});
        // Moves even when append() had no memory for the point, as the latest values changed all
        // the same.
        ++changes_;
    } else if (was_running) {
        // Counted once, at the sample that first reports the stop; the last distance and lambda
        // stay readable.
        ++changes_;
    }
}

}  // namespace views
