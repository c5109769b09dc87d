// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/history.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace views {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A record of the sample ring: t, energy, then the state; of the strobe
// ring: t, then the state.
constexpr std::size_t kTime = 0;
constexpr std::size_t kEnergy = 1;
constexpr std::size_t kSampleHeader = 2;
constexpr std::size_t kStrobeHeader = 1;

}  // namespace

void History::Ring::reset(std::size_t record_doubles, std::size_t max_records, std::size_t budget,
                          bool flagged) noexcept {
    const std::size_t record_bytes = record_doubles * sizeof(double) + (flagged ? 1 : 0);
    const std::size_t new_limit = std::max<std::size_t>(1, std::min(max_records, budget / record_bytes));
    const std::size_t new_per_chunk = std::max<std::size_t>(1, std::min(new_limit, kChunkBytes / record_bytes));
    if (record_doubles != stride || flagged != with_flags || new_per_chunk != per_chunk) release();
    stride = record_doubles;
    with_flags = flagged;
    limit = new_limit;
    per_chunk = new_per_chunk;
    head = 0;
    size = 0;
}

void History::Ring::release() noexcept {
    chunks.clear();
    chunks.shrink_to_fit();
    flags.clear();
    flags.shrink_to_fit();
    head = 0;
    size = 0;
}

double* History::Ring::push(std::size_t* slot_out, bool* dropped) noexcept {
    if (size < limit) {
        // Not yet full: head is 0 and the slots fill in order, chunk by chunk.
        const std::size_t s = size;
        const std::size_t c = s / per_chunk;
        bool room = c < chunks.size();
        if (!room) {
            try {
                const std::size_t records = std::min(per_chunk, limit - c * per_chunk);
                // Staged in owners, installed together.
                auto data = std::make_unique_for_overwrite<double[]>(records * stride);
                std::unique_ptr<std::uint8_t[]> flag;
                if (with_flags) flag = std::make_unique_for_overwrite<std::uint8_t[]>(records);
                chunks.reserve(c + 1);
                if (with_flags) flags.reserve(c + 1);
                chunks.push_back(std::move(data));
                if (with_flags) flags.push_back(std::move(flag));
                room = true;
            } catch (const std::bad_alloc&) {
                // Keep what is held: the ring ends here.
                limit = size;
            }
        }
        if (room) {
            *slot_out = s;
            *dropped = false;
            ++size;
            return at(s);
        }
    }
    if (size == 0) return nullptr;
    *slot_out = head;
    *dropped = true;
    head = (head + 1) % limit;
    return at(*slot_out);
}

History::History(std::size_t capacity, std::size_t budget, std::size_t strobe_capacity, std::size_t strobe_budget)
    : max_capacity_(std::max<std::size_t>(1, capacity)),
      budget_(budget),
      max_strobe_capacity_(std::max<std::size_t>(1, strobe_capacity)),
      strobe_budget_(strobe_budget),
      reference_(kNaN) {}

History::~History() = default;

std::size_t History::bytes_per_sample(int dimension) noexcept {
    return (static_cast<std::size_t>(dimension) + kSampleHeader) * sizeof(double) + 1;
}

void History::take(const page::Sample& sample) noexcept {
    const bool same_run = dimension_ > 0 && sample.state.size() == static_cast<std::size_t>(dimension_) &&
                          sample.hamilton == hamilton_;
    switch (sample.kind) {
    case page::Sample::Kind::Restart:
        start(sample);
        break;
    case page::Sample::Kind::Step:
    case page::Sample::Kind::Break:
        if (same_run)
            append(sample, sample.kind == page::Sample::Kind::Break);
        else
            start(sample);
        break;
    case page::Sample::Kind::Strobe:
        // A point of another run's shape has no place in this section.
        if (!same_run) return;
        append_strobe(sample);
        break;
    }
    ++changes_;
}

void History::start(const page::Sample& sample) noexcept {
    if (sample.state.empty()) return;
    dimension_ = static_cast<int>(sample.state.size());
    hamilton_ = sample.hamilton;
    const std::size_t n = sample.state.size();
    ring_.reset(n + kSampleHeader, max_capacity_, budget_, true);
    strobe_ring_.reset(n + kStrobeHeader, max_strobe_capacity_, strobe_budget_, false);
    ++strobe_changes_;
    taken_ = 0;
    reference_ = kNaN;
    ++run_;
    append(sample, true);
}

void History::append(const page::Sample& sample, bool segment_start) noexcept {
    std::size_t slot = 0;
    bool dropped = false;
    double* p = ring_.push(&slot, &dropped);
    if (!p) return;
    const double dropped_energy = dropped ? p[kEnergy] : kNaN;
    p[kTime] = sample.t;
    p[kEnergy] = sample.energy;
    std::copy(sample.state.begin(), sample.state.end(), p + kSampleHeader);
    ring_.flags[slot / ring_.per_chunk][slot % ring_.per_chunk] = segment_start ? 1 : 0;
    ++taken_;
    if (ring_.size == 1 && !dropped) {
        reference_ = sample.energy;
    } else if (dropped) {
        // The oldest sample fell off: the reference is now that of the new
        // oldest sample's segment.
        const std::size_t first = ring_.head;
        if (ring_.flags[first / ring_.per_chunk][first % ring_.per_chunk])
            reference_ = ring_.at(first)[kEnergy];
        else if (!std::isfinite(reference_))
            reference_ = std::isfinite(dropped_energy) ? dropped_energy : ring_.at(first)[kEnergy];
    }
}

void History::append_strobe(const page::Sample& sample) noexcept {
    std::size_t slot = 0;
    bool dropped = false;
    double* p = strobe_ring_.push(&slot, &dropped);
    if (!p) return;
    p[kTime] = sample.t;
    std::copy(sample.state.begin(), sample.state.end(), p + kStrobeHeader);
    ++strobe_changes_;
}

void History::clear_strobes() noexcept {
    strobe_ring_.head = 0;
    strobe_ring_.size = 0;
    ++strobe_changes_;
    ++changes_;
}

void History::set_strobe_frequency(double frequency) noexcept {
    if (!std::isfinite(frequency) || frequency < 0.0) frequency = 0.0;
    if (frequency == strobe_frequency_) return;
    strobe_frequency_ = frequency;
    clear_strobes();
}

void History::clear() noexcept {
    ring_.release();
    strobe_ring_.release();
    dimension_ = 0;
    hamilton_ = false;
    taken_ = 0;
    reference_ = kNaN;
    ++run_;
    ++strobe_changes_;
    ++changes_;
}

History::Entry History::sample(std::size_t i) const noexcept {
    const std::size_t slot = ring_.slot(i);
    const double* p = ring_.at(slot);
    return {p[kTime], {p + kSampleHeader, static_cast<std::size_t>(dimension_)}, p[kEnergy],
            ring_.flags[slot / ring_.per_chunk][slot % ring_.per_chunk] != 0};
}

History::StrobePoint History::strobe(std::size_t i) const noexcept {
    const double* p = strobe_ring_.at(strobe_ring_.slot(i));
    return {p[kTime], {p + kStrobeHeader, static_cast<std::size_t>(dimension_)}};
}

}  // namespace views
