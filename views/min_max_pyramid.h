// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest and largest value of a few series over blocks of samples,
// blocks within blocks, kept as the samples arrive: the extremes of any span
// of n samples then come from O(log n) blocks and at most 2 (kLeaf - 1)
// samples at its ends, whatever its length.
//
//   level 0      blocks of kLeaf = 16 consecutive samples
//   level L + 1  blocks of kFanOut = 8 consecutive blocks of level L
//                (16 · 8^L samples)
//
// A block is numbered by its first sample: block j of level L holds the
// samples j · span(L) to (j + 1) · span(L) - 1, numbered from the run's
// first. Only whole blocks are kept; the samples of the block being filled
// are in no block yet. Per block and series it keeps the extremes of the
// finite values (+inf and -inf when there are none) and whether a value is
// not finite; per block, whether its first sample starts a segment and
// whether any other one does. A block whose samples are all finite and all
// joined to the one before (no segment starts but its first) is "joined":
// its curve is one stroke from its first sample to its last.
//
// Memory: 56 bytes per 16 samples (3.5 bytes a sample; 10^7 samples, 38 MB
// with the upper levels), in chunks of 64 blocks. Appending is O(1)
// amortised; forget_before() releases the chunks wholly before a sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace views {

class MinMaxPyramid {
public:
    static constexpr int kSeries = 3;
    static constexpr std::uint64_t kLeaf = 16;
    static constexpr std::uint64_t kFanOut = 8;

    struct Block {
        std::array<double, kSeries> lo;
        std::array<double, kSeries> hi;
        std::uint8_t not_finite = 0;  // bit s: series s has a value that is not finite
        bool first_starts = false;    // its first sample starts a segment
        bool inner_starts = false;    // another of its samples does

        // All values of series s finite and no segment starting after the
        // first sample.
        bool joined(int s) const noexcept { return !inner_starts && !(not_finite & (1u << s)); }
        // No finite value of series s at all.
        bool empty(int s) const noexcept { return !(lo[static_cast<std::size_t>(s)] <= hi[static_cast<std::size_t>(s)]); }
    };

    // The samples a block of level L holds.
    static constexpr std::uint64_t span(int level) noexcept {
        std::uint64_t s = kLeaf;
        for (int l = 0; l < level; ++l) s *= kFanOut;
        return s;
    }

    // Empty, for samples numbered from start on (the blocks that would hold
    // samples before it are never whole). No level gets blocks of more than
    // most samples: a history that holds that many at most never has a
    // larger span whole.
    void clear(std::uint64_t start = 0, std::uint64_t most = ~std::uint64_t{0}) noexcept;
    // The next sample: its kSeries values and whether it starts a segment.
    // Throws std::bad_alloc when a block finds no memory (the pyramid is
    // then as it was before the call).
    void append(const double* values, bool segment_start);
    // Releases the blocks that hold only samples before number first.
    void forget_before(std::uint64_t first) noexcept;

    // The number of the next sample to append.
    std::uint64_t size() const noexcept { return size_; }
    int levels() const noexcept { return levels_count_; }
    // Block j of level L when it is whole and held, else null.
    const Block* block(int level, std::uint64_t j) const noexcept {
        if (level < 0 || level >= levels()) return nullptr;
        const Level& l = levels_[static_cast<std::size_t>(level)];
        if (j < l.oldest || j >= l.next) return nullptr;
        return &l.chunks[static_cast<std::size_t>((j >> kChunkShift) - l.first_chunk)][j & (kChunk - 1)];
    }

private:
    // Blocks are kept in chunks of kChunk, chunk c holding the blocks
    // c · kChunk to (c + 1) · kChunk - 1.
    static constexpr int kChunkShift = 6;  // 3.6 kB: little kept beyond the span held
    static constexpr std::uint64_t kChunk = std::uint64_t{1} << kChunkShift;
    struct Level {
        std::deque<std::unique_ptr<Block[]>> chunks;
        std::uint64_t first_chunk = 0;  // the number of chunks[0]
        std::uint64_t oldest = 0;       // the first whole block held
        std::uint64_t next = 0;         // the number of the block being filled
        Block partial;             // that block
        std::uint64_t filled = 0;  // its parts so far (samples at level 0, blocks above)
        bool holey = false;        // parts before the first sample are missing
    };
    static Block empty_block() noexcept;
    static void merge(Block& into, const Block& part, bool first_part) noexcept;

    static constexpr int kMaxLevels = 24;  // 16 · 8^23 samples: never more
    std::array<Level, kMaxLevels> levels_;
    int levels_count_ = 0;
    int levels_most_ = kMaxLevels;
    std::uint64_t size_ = 0;
};

}  // namespace views
