// SPDX-License-Identifier: GPL-3.0-or-later
// The sample history of one page: every sample the page hands over since the
// run started (a Reset), kept so that the graphs and an export read the run
// back.
//
// Storage. A sample holds t, the 2N state entries and the energy as doubles,
// and one byte for its segment flag:
//
//     bytes per sample = 8 (2N + 2) + 1          (33 B at N = 1, 49 B at N = 2,
//                                                  160,017 B at N = 10,000)
//
// kept in chunks of up to kChunkBytes = 1 MiB, allocated as samples arrive.
// Three bounds hold, whichever is reached first:
//
//   kDefaultCapacity  10^7 samples in all;
//   kDefaultBudget    256 MiB of samples in memory (5,478,274 samples of the
//                     double pendulum, 1,677 at N = 10,000);
//   kDefaultDiskBudget  4 GiB more in the spill file (SpillFile, in the
//                     user's cache folder, removed at exit and by the next
//                     start after a crash).
//
// Up to the memory bound the history is a ring in memory; once the run
// outgrows it, each whole chunk about to be overwritten is first written to
// the spill file and read back from there, so 10^7 samples of the double
// pendulum (490 MB: 268 MB in memory, 222 MB on disk) are all held, and at
// N = 10,000 28,440 samples (85 s at a step of 0.003). Beyond the
// bounds the oldest samples fall off, one at a time; first_number() says how
// many have. A spill that cannot be written (no cache folder, a full disk)
// caps the history cleanly: the samples on disk are given up, spilling stops
// for the run, and the history goes on as a ring in memory, its oldest
// samples falling off (spill_failed()). A chunk that finds no memory caps
// the ring at the chunks it holds; take() never throws.
//
// Kinds. A Restart empties the history and its sample becomes the first one;
// a Break is kept as a sample that starts a new segment (curves are not
// joined across it); a Strobe goes to a separate bounded list of section
// points (t and state; at most kDefaultStrobeCapacity = 10^6 and 64 MiB, in
// memory), which a Restart or a change of the strobe frequency empties. A
// state whose length or form differs from the history's, or a time before
// the last sample's, also starts the history anew.
//
// Segments. Every segment (from a Restart or a Break to the next) is listed
// with its energy reference E0, the first finite energy of the segment, and
// E_rest, the first finite rest energy of its samples (the energy of the
// system hanging at rest with the segment's parameters), which the drift of
// the energy is measured against (page::energy_drift), and the extremes of
// its finite energies. reference_energy() keeps the E0 of the oldest segment
// as far as it was known at sample 0, even after that segment's first sample
// has fallen off.
//
// The watched pendulum. For one pendulum (the last, until watch() picks
// another) the history keeps a MinMaxPyramid of its angle, its rate (or
// momentum) and the energy, so that a plot finds the extremes of any span of
// samples in O(log n). Watching another pendulum rebuilds it from the held
// samples (O(n), reading the spilled ones back).
//
// Snapshots. snapshot() hands out the samples held as they are, to be read
// on another thread (an export) while the page goes on: the history never
// writes into a chunk a snapshot holds, it copies the chunk first (copy on
// write), and never reuses the place on disk of a chunk a snapshot holds.
// Memory and disk then exceed their bounds by what the page takes while the
// snapshot lives. A snapshot is made and released on the history's thread.
#pragma once

#include "shell/sample.h"
#include "views/min_max_pyramid.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace views {

class SpillFile;
class SpillMapping;

class History : public page::SampleSink {
public:
    static constexpr std::size_t kDefaultCapacity = 10'000'000;
    static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;
    static constexpr std::uint64_t kDefaultDiskBudget = std::uint64_t{4} << 30;
    static constexpr std::size_t kDefaultStrobeCapacity = 1'000'000;
    static constexpr std::size_t kDefaultStrobeBudget = std::size_t{64} << 20;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    // The series the watched pendulum's pyramid keeps.
    enum Series { kAngle = 0, kRate = 1, kEnergy = 2 };

    // One stored sample; state has dimension() entries and lives until the
    // next take() or clear() (for a snapshot's, as long as the snapshot).
    struct Entry {
        double t;
        std::span<const double> state;
        double energy;
        bool segment_start;  // a Restart or a Break: not joined to the one before
    };
    struct StrobePoint {
        double t;
        std::span<const double> state;
    };
    struct Segment {
        std::uint64_t start;  // the absolute number of its first sample
        double e0;            // its first finite energy, NaN while none
        std::uint64_t e0_at;  // the number of the sample e0 came from
        double rest;          // its first finite rest energy, NaN while none
        double lo, hi;        // the extremes of its finite energies (see energy_extent)
    };

    // The samples held when it was made, readable on any thread.
    class Snapshot {
    public:
        ~Snapshot();
        int dimension() const noexcept { return dimension_; }
        bool hamilton() const noexcept { return hamilton_; }
        std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - first_); }
        // The absolute number of sample 0 in its run (0: nothing fell off).
        std::uint64_t first_number() const noexcept { return first_; }
        Entry sample(std::size_t i) const noexcept;

    private:
        friend class History;
        Snapshot() = default;
        int dimension_ = 0;
        bool hamilton_ = false;
        std::uint64_t first_ = 0, end_ = 0;
        std::size_t stride_ = 0, per_chunk_ = 1, memory_records_ = 1;
        std::uint64_t disk_end_ = 0, disk_first_chunk_ = 0;
        std::vector<std::shared_ptr<const double[]>> memory_;
        std::vector<std::shared_ptr<const SpillMapping>> disk_;
    };

    // capacity and strobe_capacity in samples, the budgets in bytes; every
    // figure is at least 1 sample whatever the budget. disk_budget 0: no
    // spill. spill_folder: where the spill file goes (the cache folder when
    // empty).
    explicit History(std::size_t capacity = kDefaultCapacity, std::size_t budget = kDefaultBudget,
                     std::size_t strobe_capacity = kDefaultStrobeCapacity,
                     std::size_t strobe_budget = kDefaultStrobeBudget,
                     std::uint64_t disk_budget = kDefaultDiskBudget, QString spill_folder = QString());
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void take(const page::Sample& sample) noexcept override;
    double strobe_frequency() const override { return strobe_frequency_; }

    // The frequency the page strobes at (0 or a non-finite value: none). A
    // change empties the strobe list: its points belong to another section.
    void set_strobe_frequency(double frequency) noexcept;

    // New bounds, in force from the next start of a run (a Restart).
    void set_bounds(std::size_t capacity, std::size_t budget, std::uint64_t disk_budget,
                    QString spill_folder = QString()) noexcept;

    // Empties the history and the strobe list and releases their memory.
    void clear() noexcept;

    static std::size_t bytes_per_sample(int dimension) noexcept;

    // The state length 2N and the form of the samples held (0 before any).
    int dimension() const noexcept { return dimension_; }
    bool hamilton() const noexcept { return hamilton_; }

    // How many samples the history keeps at the current dimension, memory
    // and disk together.
    std::size_t capacity() const noexcept { return dimension_ > 0 ? static_cast<std::size_t>(capacity_) : 0; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(taken_ - first_); }
    bool empty() const noexcept { return taken_ == first_; }
    // Sample i, 0 the oldest held, size() - 1 the newest.
    Entry sample(std::size_t i) const noexcept { return at(first_ + i); }
    // Sample of absolute number n, first_number() <= n < end_number().
    Entry at(std::uint64_t n) const noexcept;
    double time_of(std::uint64_t n) const noexcept { return record(n)[0]; }
    // The records from number n on that lie one after another in memory:
    // record n + i is at records + i * stride (t, energy, then the state),
    // its segment flag at flags[i], for i < count.
    struct Records {
        const double* records;
        const std::uint8_t* flags;
        std::size_t count;
        std::size_t stride;
    };
    Records records_at(std::uint64_t n) const noexcept;
    // The absolute number of sample 0 in the run: the samples taken since the
    // run's start minus those held. Grows as the oldest fall off.
    std::uint64_t first_number() const noexcept { return first_; }
    std::uint64_t end_number() const noexcept { return taken_; }
    // The energy reference of sample 0's segment as far as it is known at
    // sample 0: the segment's first finite energy up to and including sample
    // 0, NaN when there was none (a reader walking forward then takes the
    // next finite energy it meets, and a segment start's own energy after
    // every later segment start).
    double reference_energy() const noexcept;

    // Whether samples live in the spill file now, and whether a spill
    // failed in this run (the history then holds only what memory holds).
    bool spilling() const noexcept { return disk_end_ > first_; }
    bool spill_failed() const noexcept { return spill_failed_; }
    // The bytes the spill file takes on the disk.
    std::uint64_t disk_bytes() const noexcept;
    // The bytes of memory the samples take (chunks allocated).
    std::size_t memory_bytes() const noexcept;

    // The segments whose samples are held, oldest first (the first may have
    // begun before sample 0).
    std::size_t segments() const noexcept { return segments_.size(); }
    const Segment& segment(std::size_t i) const noexcept { return segments_[i]; }
    // The segment that holds sample number n.
    std::size_t segment_of(std::uint64_t n) const noexcept;
    // The extremes of segment i's finite energies held (lo > hi: none).
    void energy_extent(std::size_t i, double* lo, double* hi) const noexcept;

    // The watched pendulum (from 0; -1: the last) and its pyramid, whose
    // series are kAngle (state[k]), kRate (state[N + k]) and kEnergy.
    void watch(int pendulum) noexcept;
    int watched() const noexcept;
    const MinMaxPyramid& pyramid() const noexcept { return pyramid_; }
    // The value of series s of sample number n for the watched pendulum.
    double series(std::uint64_t n, int s) const noexcept;
    // The extremes of the finite values of series s over the samples
    // numbered a to b - 1 (lo > hi when there is none), from the pyramid.
    void extent(int s, std::uint64_t a, std::uint64_t b, double* lo, double* hi) const noexcept;

    // The samples held, as they are, for another thread to read.
    std::shared_ptr<const Snapshot> snapshot() const;

    std::size_t strobe_capacity() const noexcept { return dimension_ > 0 ? strobe_ring_.limit : 0; }
    std::size_t strobes() const noexcept { return strobe_ring_.size; }
    StrobePoint strobe(std::size_t i) const noexcept;
    // Moves on every strobe taken and every emptying of the strobe list.
    std::uint64_t strobe_changes() const noexcept { return strobe_changes_; }
    // Moves on every emptying of the strobe list; the strobes taken since
    // (those held are the newest of them).
    std::uint64_t strobe_run() const noexcept { return strobe_run_; }
    std::uint64_t strobes_taken() const noexcept { return strobes_taken_; }

    // Moves on every change of what the readers see: a sample taken, a
    // strobe taken, a clear. A reader redraws only when it moved.
    std::uint64_t changes() const noexcept { return changes_; }
    // Moves when the history starts anew (Restart, a new dimension or form,
    // clear()): everything a reader built from it is stale.
    std::uint64_t run() const noexcept { return run_; }

private:
    // The strobe list: a ring of fixed-size records in lazily allocated
    // chunks.
    struct Ring {
        std::vector<std::unique_ptr<double[]>> chunks;
        std::size_t stride = 0;  // doubles per record
        std::size_t per_chunk = 1;
        std::size_t limit = 1;  // records at most
        std::size_t head = 0;   // slot of the oldest record
        std::size_t size = 0;

        void reset(std::size_t record_doubles, std::size_t max_records, std::size_t budget) noexcept;
        void release() noexcept;
        std::size_t slot(std::size_t i) const noexcept { return (head + i) % limit; }
        double* at(std::size_t slot) const noexcept {
            return chunks[slot / per_chunk].get() + (slot % per_chunk) * stride;
        }
        double* push() noexcept;
    };

    const double* record(std::uint64_t n) const noexcept;
    bool flag(std::uint64_t n) const noexcept;
    // The doubles of a memory chunk of `records` records (the flags after
    // the records, as bytes).
    std::size_t chunk_doubles(std::size_t records) const noexcept;
    std::size_t records_in(std::size_t chunk) const noexcept;

    void start(const page::Sample& sample) noexcept;
    void append(const page::Sample& sample, bool segment_start) noexcept;
    // A memory chunk for slot s that no snapshot holds; false when no memory.
    bool writable_chunk(std::size_t chunk, bool keep_contents) noexcept;
    // Writes memory chunk c (the samples from number `first_of_chunk`) to
    // disk; false when it failed.
    bool spill(std::size_t chunk, std::uint64_t first_of_chunk) noexcept;
    void give_up_disk() noexcept;
    void drop_oldest(std::uint64_t new_first) noexcept;
    void note_segment(std::uint64_t n, const page::Sample& sample, bool segment_start) noexcept;
    void rebuild_pyramid() noexcept;
    void feed_pyramid(const double* record, bool segment_start) noexcept;
    void append_strobe(const page::Sample& sample) noexcept;
    void clear_strobes() noexcept;
    // No chunk on disk and no spill file: the disk's records, its free and
    // retired slots and its span emptied.
    void forget_disk() noexcept;

    // Bounds.
    std::size_t max_capacity_;
    std::size_t budget_;
    std::uint64_t disk_budget_;
    QString spill_folder_;
    std::size_t max_strobe_capacity_;
    std::size_t strobe_budget_;

    // The samples: absolute numbers first_ to taken_ - 1. Those below
    // disk_end_ are read from disk_ (chunk q = n / per_chunk_ at
    // disk_[q - disk_first_chunk_]); the others from memory_, slot n %
    // memory_records_.
    std::vector<std::shared_ptr<double[]>> memory_;
    std::size_t stride_ = 0;          // doubles per record
    std::size_t per_chunk_ = 1;       // records per chunk
    std::size_t memory_records_ = 1;  // records the memory ring holds
    std::uint64_t capacity_ = 1;      // samples held at most
    bool spill_mode_ = false;         // whole chunks go to disk before they are overwritten
    bool spill_failed_ = false;
    std::unique_ptr<SpillFile> spill_;
    std::deque<std::shared_ptr<const SpillMapping>> disk_;  // the chunks on disk, oldest first
    std::uint64_t disk_first_chunk_ = 0;
    std::uint64_t disk_end_ = 0;
    std::size_t disk_slots_ = 0;            // slots of the spill file the bound allows
    std::vector<std::size_t> free_slots_;   // slots no chunk uses
    std::size_t next_slot_ = 0;             // the first slot never used
    // Chunks that fell off while a snapshot held them: their slots are
    // reused once the snapshot lets go.
    std::vector<std::shared_ptr<const SpillMapping>> retired_;
    std::uint64_t first_ = 0;
    std::uint64_t taken_ = 0;
    double last_t_ = 0.0;  // the time of sample taken_ - 1
    bool lost_one_ = false;  // a sample found no room: the next starts a segment

    std::deque<Segment> segments_;
    bool front_extent_stale_ = false;  // its lo, hi count samples that fell off

    int watch_ = -1;
    int watched_index_ = -1;  // the pendulum the pyramid holds, -1: none
    bool pyramid_ok_ = false;
    MinMaxPyramid pyramid_;

    Ring strobe_ring_;
    int dimension_ = 0;
    bool hamilton_ = false;
    std::uint64_t strobe_changes_ = 0;
    std::uint64_t strobe_run_ = 0;
    std::uint64_t strobes_taken_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t run_ = 0;
    double strobe_frequency_ = 0.0;
};

// Walks the samples numbered a to b - 1 in order, as the fewest whole blocks
// of the pyramid that use(block) accepts and runs of single samples
// elsewhere: block(level, block, first, end) or samples(first, end) for each
// (a run never crosses the start of a block of level 0).
template <class Use, class OnBlock, class OnSamples>
void walk_pyramid(const MinMaxPyramid& p, std::uint64_t a, std::uint64_t b, Use&& use, OnBlock&& block,
                  OnSamples&& samples) {
    constexpr std::uint64_t leaf = MinMaxPyramid::kLeaf;
    std::uint64_t n = a;
    while (n < b) {
        if (n % leaf != 0) {
            // Up to the next block of level 0.
            const std::uint64_t end = std::min(b, (n / leaf + 1) * leaf);
            samples(n, end);
            n = end;
            continue;
        }
        // The highest level whose block starts at n and ends by b, down to
        // the first that use() takes.
        int top = 0;
        if (n == 0) {
            top = p.levels() - 1;
        } else {
            for (std::uint64_t q = n / leaf; top + 1 < p.levels() && q % MinMaxPyramid::kFanOut == 0;
                 q /= MinMaxPyramid::kFanOut)
                ++top;
        }
        int chosen = -1;
        const MinMaxPyramid::Block* found = nullptr;
        std::uint64_t s = MinMaxPyramid::span(top);
        for (int L = top; L >= 0; --L, s /= MinMaxPyramid::kFanOut) {
            if (n + s > b) continue;
            const MinMaxPyramid::Block* k = p.block(L, n / s);
            if (k && use(*k)) {
                chosen = L;
                found = k;
                break;
            }
        }
        if (chosen >= 0) {
            block(chosen, *found, n, n + s);
            n += s;
        } else {
            const std::uint64_t end = std::min(b, n + leaf);
            samples(n, end);
            n = end;
        }
    }
}

}  // namespace views
