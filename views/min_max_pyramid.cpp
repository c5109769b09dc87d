// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/min_max_pyramid.h"

#include <algorithm>
#include <cmath>

namespace views {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

MinMaxPyramid::Block MinMaxPyramid::empty_block() noexcept {
    Block b;
    b.lo.fill(kInf);
    b.hi.fill(-kInf);
    return b;
}

// part follows what into already holds (or is its first part).
void MinMaxPyramid::merge(Block& into, const Block& part, bool first_part) noexcept {
    for (std::size_t s = 0; s < kSeries; ++s) {
        into.lo[s] = std::min(into.lo[s], part.lo[s]);
        into.hi[s] = std::max(into.hi[s], part.hi[s]);
    }
    into.not_finite |= part.not_finite;
    if (first_part) {
        into.first_starts = part.first_starts;
        into.inner_starts = part.inner_starts;
    } else {
        into.inner_starts = into.inner_starts || part.first_starts || part.inner_starts;
    }
}

void MinMaxPyramid::clear(std::uint64_t start, std::uint64_t most) noexcept {
    for (int L = 0; L < levels_count_; ++L) levels_[static_cast<std::size_t>(L)] = Level{};
    levels_count_ = 0;
    levels_most_ = 1;
    while (levels_most_ < kMaxLevels && span(levels_most_) <= most) ++levels_most_;
    size_ = start;
}

void MinMaxPyramid::append(const double* values, bool segment_start) {
    // The sample as a block of one.
    Block one = empty_block();
    for (std::size_t s = 0; s < kSeries; ++s) {
        if (std::isfinite(values[s])) {
            one.lo[s] = one.hi[s] = values[s];
        } else {
            one.not_finite |= static_cast<std::uint8_t>(1u << s);
        }
    }
    one.first_starts = segment_start;

    // First the room: every level whose block this sample makes whole gets a
    // chunk for it if it has none, and a level is made when its first part
    // arrives (its block holey unless that part is the block's first). A
    // failure here changes nothing that is read: a level made or a chunk
    // allocated holds no block yet.
    {
        std::uint64_t part = size_;  // the number of the part arriving at level L
        for (std::size_t L = 0;; ++L) {
            const std::uint64_t whole = L == 0 ? kLeaf : kFanOut;
            if (L == static_cast<std::size_t>(levels_count_)) {
                if (levels_count_ == levels_most_) break;
                Level& level = levels_[L];
                level.partial = empty_block();
                level.next = part / whole;
                level.oldest = level.next;
                level.first_chunk = level.next >> kChunkShift;
                level.filled = part % whole;
                level.holey = level.filled > 0;
                ++levels_count_;
            }
            Level& level = levels_[L];
            if (level.filled + 1 < whole) break;
            const std::uint64_t chunk = level.next >> kChunkShift;
            while (level.first_chunk + level.chunks.size() <= chunk)
                level.chunks.push_back(std::make_unique_for_overwrite<Block[]>(kChunk));
            part = level.next;
        }
    }
    // Nothing can fail from here on: each level's partial block takes its
    // part; a block made whole is stored and becomes the next level's part.
    Block part = one;
    for (std::size_t L = 0; L < static_cast<std::size_t>(levels_count_); ++L) {
        Level& level = levels_[L];
        const std::uint64_t whole = L == 0 ? kLeaf : kFanOut;
        merge(level.partial, part, level.filled == 0 && !level.holey);
        if (level.filled + 1 < whole) {
            ++level.filled;
            break;
        }
        Block& done = level.chunks[static_cast<std::size_t>((level.next >> kChunkShift) - level.first_chunk)]
                                  [level.next & (kChunk - 1)];
        done = level.partial;
        if (level.holey) {
            // Parts before the run's first sample are missing: never joined.
            done.inner_starts = true;
            done.not_finite = 0xff;
        }
        part = done;
        level.partial = empty_block();
        level.filled = 0;
        level.holey = false;
        ++level.next;
    }
    ++size_;
}

void MinMaxPyramid::forget_before(std::uint64_t first) noexcept {
    for (std::size_t L = 0; L < static_cast<std::size_t>(levels_count_); ++L) {
        Level& level = levels_[L];
        const std::uint64_t s = span(static_cast<int>(L));
        while (level.oldest < level.next && (level.oldest + 1) * s <= first) ++level.oldest;
        while (!level.chunks.empty() && (level.first_chunk + 1) * kChunk <= level.oldest) {
            level.chunks.pop_front();
            ++level.first_chunk;
        }
    }
}

}  // namespace views
