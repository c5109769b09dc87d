// SPDX-License-Identifier: GPL-3.0-or-later
// The sample history of one page: every sample the page hands over, kept in a
// bounded ring so that the graphs (and an export) can read the run back.
//
// Storage. A sample holds t, the 2N state entries and the energy as doubles,
// and one byte for its segment flag:
//
//     bytes per sample = 8 (2N + 2) + 1          (33 B at N = 1, 49 B at N = 2,
//                                                  160,017 B at N = 10,000)
//
// The ring keeps at most kDefaultCapacity = 10^6 samples and at most
// kDefaultBudget = 192 MiB of them, whichever is fewer: 10^6 samples up to
// N = 11 (the double pendulum's 10^6 samples take 49 MB), 1,258 samples at
// N = 10,000. It is stored in chunks of up to 1 MiB, allocated as samples
// arrive, so a page that never runs costs nothing; once the ring is full the
// oldest sample is overwritten, and appending allocates nothing more (O(1)).
//
// Kinds. A Restart empties the history and its sample becomes the first one;
// a Break is kept as a sample that starts a new segment (curves are not
// joined across it); a Strobe goes to a separate bounded list of section
// points (t and state; at most kDefaultStrobeCapacity = 10^5 and 32 MiB),
// which a Restart or a change of the strobe frequency empties. A state whose
// length or form differs from the history's also starts the history anew.
//
// Energy reference. The relative energy change of a sample is taken against
// E0, the first finite energy of its segment: the start of the run and the
// state right after every Break (a commit rebases it). The history keeps the
// reference of its oldest segment even after the segment's first sample has
// fallen off (reference_energy()), so a reader walking forward from sample 0
// finds every E0.
//
// take() never throws: when memory for a new chunk cannot be had, the ring is
// capped at the chunks it holds (the oldest samples fall off earlier), and a
// sample that finds no room at all is dropped.
#pragma once

#include "shell/sample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace views {

class History : public page::SampleSink {
public:
    static constexpr std::size_t kDefaultCapacity = 1'000'000;
    static constexpr std::size_t kDefaultBudget = std::size_t{192} << 20;
    static constexpr std::size_t kDefaultStrobeCapacity = 100'000;
    static constexpr std::size_t kDefaultStrobeBudget = std::size_t{32} << 20;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    // One stored sample; state has dimension() entries and lives until the
    // next take() or clear().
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

    // capacity and strobe_capacity in samples, the budgets in bytes; every
    // figure is at least 1 sample whatever the budget.
    explicit History(std::size_t capacity = kDefaultCapacity, std::size_t budget = kDefaultBudget,
                     std::size_t strobe_capacity = kDefaultStrobeCapacity,
                     std::size_t strobe_budget = kDefaultStrobeBudget);
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void take(const page::Sample& sample) noexcept override;
    double strobe_frequency() const override { return strobe_frequency_; }

    // The frequency the page strobes at (0 or a non-finite value: none). A
    // change empties the strobe list: its points belong to another section.
    void set_strobe_frequency(double frequency) noexcept;

    // Empties the history and the strobe list and releases their memory.
    void clear() noexcept;

    static std::size_t bytes_per_sample(int dimension) noexcept;

    // The state length 2N and the form of the samples held (0 before any).
    int dimension() const noexcept { return dimension_; }
    bool hamilton() const noexcept { return hamilton_; }

    // How many samples the ring keeps at the current dimension.
    std::size_t capacity() const noexcept { return dimension_ > 0 ? ring_.limit : 0; }
    std::size_t size() const noexcept { return ring_.size; }
    bool empty() const noexcept { return ring_.size == 0; }
    // Sample i, 0 the oldest held, size() - 1 the newest.
    Entry sample(std::size_t i) const noexcept;
    // The absolute number of sample 0 in the run: the samples taken since the
    // run's start minus those held. Grows as the oldest fall off.
    std::uint64_t first_number() const noexcept { return taken_ - ring_.size; }
    // The energy reference of sample 0's segment as far as it is known at
    // sample 0: the segment's first finite energy up to and including sample
    // 0, NaN when there was none (a reader walking forward then takes the
    // next finite energy it meets, and a segment start's own energy after
    // every later segment start).
    double reference_energy() const noexcept { return reference_; }

    std::size_t strobe_capacity() const noexcept { return dimension_ > 0 ? strobe_ring_.limit : 0; }
    std::size_t strobes() const noexcept { return strobe_ring_.size; }
    StrobePoint strobe(std::size_t i) const noexcept;
    // Moves on every strobe taken and every emptying of the strobe list.
    std::uint64_t strobe_changes() const noexcept { return strobe_changes_; }

    // Moves on every change of what the readers see: a sample taken, a
    // strobe taken, a clear. A reader redraws only when it moved.
    std::uint64_t changes() const noexcept { return changes_; }
    // Moves when the history starts anew (Restart, a new dimension or form,
    // clear()): everything a reader built from it is stale.
    std::uint64_t run() const noexcept { return run_; }

private:
    // A ring of fixed-size records (stride doubles each) in lazily allocated
    // chunks of per_chunk records.
    struct Ring {
        std::vector<std::unique_ptr<double[]>> chunks;
        std::vector<std::unique_ptr<std::uint8_t[]>> flags;  // empty for the strobe list
        std::size_t stride = 0;  // doubles per record
        bool with_flags = false;
        std::size_t per_chunk = 1;
        std::size_t limit = 1;  // records at most
        std::size_t head = 0;   // slot of the oldest record
        std::size_t size = 0;

        // Empties the ring for records of record_doubles doubles (and a flag
        // byte each when with_flags), keeping its chunks when the records
        // keep their length.
        void reset(std::size_t record_doubles, std::size_t max_records, std::size_t budget,
                   bool with_flags) noexcept;
        void release() noexcept;
        // The slot of record i (0 the oldest).
        std::size_t slot(std::size_t i) const noexcept { return (head + i) % limit; }
        double* at(std::size_t slot) const noexcept {
            return chunks[slot / per_chunk].get() + (slot % per_chunk) * stride;
        }
        // A slot for a new record, overwriting the oldest when full; null
        // when no memory can be had. *dropped tells whether the oldest went.
        double* push(std::size_t* slot_out, bool* dropped) noexcept;
    };

    void start(const page::Sample& sample) noexcept;
    void append(const page::Sample& sample, bool segment_start) noexcept;
    void append_strobe(const page::Sample& sample) noexcept;
    void clear_strobes() noexcept;

    std::size_t max_capacity_;
    std::size_t budget_;
    std::size_t max_strobe_capacity_;
    std::size_t strobe_budget_;

    Ring ring_;
    Ring strobe_ring_;
    int dimension_ = 0;
    bool hamilton_ = false;
    std::uint64_t taken_ = 0;
    std::uint64_t strobe_changes_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t run_ = 0;
    double reference_;
    double strobe_frequency_ = 0.0;
};

}  // namespace views
