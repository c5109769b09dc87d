// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/history.h"

#include "views/spill_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace views {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// As the starting low (and, negated, high) of a range it gives way to the first finite value; a
// range with none stays inverted, lo = +inf above hi = -inf.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A record of the samples: t, energy, then the state; of the strobe list: t,
// then the state.
constexpr std::size_t kRecordTime = 0;
constexpr std::size_t kRecordEnergy = 1;
// The state has the angles in its first half and the rates or momenta in its second, so with
// dimension 4 the doubles of a sample are t, energy, two angles, two rates.
constexpr std::size_t kSampleHeader = 2;
constexpr std::size_t kStrobeHeader = 1;

// Where sample n lives: its chunk's doubles, the records in that chunk and
// its place there. The memory ring's slot of n is n % memory_records; the
// samples below disk_end are in the spilled chunks, chunk q = n / per_chunk.
struct Place {
    const double* chunk;
    // Needed to find the flag bytes, which start right behind this many records in the same chunk.
    std::size_t records;
    std::size_t offset;
};

// Shared by History and Snapshot, whose containers differ. n must be a sample still held; nothing
// checks it. With per_chunk 4, memory_records 8 and disk_end 4, sample 2 is at offset 2 of disk
// chunk 0, and sample 9 has ring slot 1, so offset 1 of memory chunk 0.
template <class Memory, class Disk>
Place locate(std::uint64_t n, std::size_t per_chunk, std::size_t memory_records, std::uint64_t disk_end,
             std::uint64_t disk_first_chunk, const Memory& memory, const Disk& disk) noexcept {
    if (n < disk_end) {
        const std::uint64_t q = n / per_chunk;
        const auto& mapping = disk[static_cast<std::size_t>(q - disk_first_chunk)];
        return {static_cast<const double*>(mapping->data()), per_chunk, static_cast<std::size_t>(n % per_chunk)};
    }
    const std::size_t slot = static_cast<std::size_t>(n % memory_records);
    const std::size_t c = slot / per_chunk;
    // The ring's last chunk may be shorter: with 10 records in chunks of 4, chunk 2 holds 2, and
    // its flags follow those 2.
    return {memory[c].get(), std::min(per_chunk, memory_records - c * per_chunk), slot % per_chunk};
}

bool flag_at(const Place& p, std::size_t stride) noexcept {
    return reinterpret_cast<const std::uint8_t*>(p.chunk + p.records * stride)[p.offset] != 0;
}

}  // namespace

// --- the strobe list ---------------------------------------------------------

void History::Ring::reset(std::size_t record_doubles, std::size_t max_records, std::size_t budget) noexcept {
    // At least one record is allowed, however small the budget. The chunks are kept when the
    // record size and the chunk size stay the same, so a restart with the same dimension writes
    // into memory it already has.
    const std::size_t record_bytes = record_doubles * sizeof(double);
    const std::size_t new_limit = std::max<std::size_t>(1, std::min(max_records, budget / record_bytes));
    const std::size_t new_per_chunk = std::max<std::size_t>(1, std::min(new_limit, kChunkBytes / record_bytes));
    if (record_doubles != stride || new_per_chunk != per_chunk) release();
    stride = record_doubles;
    limit = new_limit;
    per_chunk = new_per_chunk;
    head = 0;
    size = 0;
}

void History::Ring::release() noexcept {
    chunks.clear();
    chunks.shrink_to_fit();
    head = 0;
    size = 0;
}

// Hands out the place for the next record, which the caller must fill. Once full, it is the oldest
// record's place: with limit 3 and head 0, slot 0 is returned and head becomes 1. Null means that
// not even one record could be allocated.
double* History::Ring::push() noexcept {
    if (size < limit) {
        // Not yet full: head is 0 and the slots fill in order, chunk by chunk.
        const std::size_t s = size;
        const std::size_t c = s / per_chunk;
        // The chunk may be there already, since emptying the ring by setting size to 0 keeps its
        // memory.
        bool room = c < chunks.size();
        if (!room) {
            try {
                const std::size_t records = std::min(per_chunk, limit - c * per_chunk);
                auto data = std::make_unique_for_overwrite<double[]>(records * stride);
                chunks.push_back(std::move(data));
                room = true;
            } catch (const std::bad_alloc&) {
                limit = size;  // keep what is held: the ring ends here
            }
        }
        if (room) {
            ++size;
            return at(s);
        }
    }
    // Also keeps the remainder below from dividing by a limit of 0, which a failed first
    // allocation leaves.
    if (size == 0) return nullptr;
    const std::size_t s = head;
    head = (head + 1) % limit;
    return at(s);
}

// --- the history ---------------------------------------------------------------

History::Snapshot::~Snapshot() = default;

// i counts from the oldest sample the snapshot holds. The place is worked out from the snapshot's
// own copy of the geometry and chunk pointers, so later spills and drops in the history do not
// move it; the returned state points into a chunk and needs the snapshot kept alive.
History::Entry History::Snapshot::sample(std::size_t i) const noexcept {
    const Place p = locate(first_ + i, per_chunk_, memory_records_, disk_end_, disk_first_chunk_, memory_, disk_);
    const double* r = p.chunk + p.offset * stride_;
    return {r[kRecordTime], {r + kSampleHeader, static_cast<std::size_t>(dimension_)}, r[kRecordEnergy], flag_at(p, stride_)};
}

History::History(std::size_t capacity, std::size_t budget, std::size_t strobe_capacity, std::size_t strobe_budget,
                 std::uint64_t disk_budget, QString spill_folder)
    : max_capacity_(std::max<std::size_t>(1, capacity)),
      budget_(budget),
      disk_budget_(disk_budget),
      spill_folder_(std::move(spill_folder)),
      max_strobe_capacity_(std::max<std::size_t>(1, strobe_capacity)),
      strobe_budget_(strobe_budget) {}

History::~History() = default;

// The new bounds are turned into chunk and ring sizes by the next start(); the samples of the run
// under way are not rearranged.
void History::set_bounds(std::size_t capacity, std::size_t budget, std::uint64_t disk_budget,
                         QString spill_folder) noexcept {
    max_capacity_ = std::max<std::size_t>(1, capacity);
    budget_ = budget;
    disk_budget_ = disk_budget;
    spill_folder_ = std::move(spill_folder);
}

// One byte is the segment flag: dimension 4 takes (4 + 2) x 8 + 1 = 49 bytes.
std::size_t History::bytes_per_sample(int dimension) noexcept {
    return (static_cast<std::size_t>(dimension) + kSampleHeader) * sizeof(double) + 1;
}

// The flag bytes are rounded up to whole doubles: 10 records of stride 6 take 60 doubles and 2
// more for the 10 flags.
std::size_t History::chunk_doubles(std::size_t records) const noexcept {
    return records * stride_ + (records + sizeof(double) - 1) / sizeof(double);
}

std::size_t History::records_in(std::size_t chunk) const noexcept {
    return std::min(per_chunk_, memory_records_ - chunk * per_chunk_);
}

const double* History::record(std::uint64_t n) const noexcept {
    const Place p = locate(n, per_chunk_, memory_records_, disk_end_, disk_first_chunk_, memory_, disk_);
    return p.chunk + p.offset * stride_;
}

bool History::flag(std::uint64_t n) const noexcept {
    return flag_at(locate(n, per_chunk_, memory_records_, disk_end_, disk_first_chunk_, memory_, disk_), stride_);
}

// The longest stretch from n that lies in one piece, so a reader goes on at n + count. n must be
// below taken_, or the subtraction at the end wraps round.
History::Records History::records_at(std::uint64_t n) const noexcept {
    const Place p = locate(n, per_chunk_, memory_records_, disk_end_, disk_first_chunk_, memory_, disk_);
    std::size_t count = p.records - p.offset;
    // The memory chunk holding the last samples spilled may be read past
    // what is on disk: stop where memory begins.
    if (n < disk_end_) count = static_cast<std::size_t>(std::min<std::uint64_t>(count, disk_end_ - n));
    // Slots past the newest sample hold older samples or nothing yet: with chunks of 4 and 10
    // samples taken, the stretch from sample 8 is cut from 4 to 2.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, taken_ - n));
    return {p.chunk + p.offset * stride_, reinterpret_cast<const std::uint8_t*>(p.chunk + p.records * stride_) + p.offset,
            count, stride_};
}

History::Entry History::at(std::uint64_t n) const noexcept {
    const Place p = locate(n, per_chunk_, memory_records_, disk_end_, disk_first_chunk_, memory_, disk_);
    const double* r = p.chunk + p.offset * stride_;
    return {r[kRecordTime], {r + kSampleHeader, static_cast<std::size_t>(dimension_)}, r[kRecordEnergy], flag_at(p, stride_)};
}

// A step or break that does not fit the run, by its state size, its formulation or an earlier
// time, starts a new run just as a Restart does. The change counter moves on even for a sample
// that could not be stored; a strobe of another shape returns before it.
void History::take(const page::Sample& sample) noexcept {
    const bool same_run = dimension_ > 0 && sample.state.size() == static_cast<std::size_t>(dimension_) &&
                          sample.hamilton == hamilton_;
    switch (sample.kind) {
    case page::Sample::Kind::Restart:
        start(sample);
        break;
    case page::Sample::Kind::Step:
    case page::Sample::Kind::Break:
        // A time before the last sample's belongs to another run.
        if (same_run && (empty() || !(sample.t < last_t_)))
            append(sample, sample.kind == page::Sample::Kind::Break || empty());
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

// Works out the geometry, empties what belonged to the old run and stores the sample as the first
// of a segment. A sample without a state is ignored and the old run stays.
void History::start(const page::Sample& sample) noexcept {
    if (sample.state.empty()) return;
    dimension_ = static_cast<int>(sample.state.size());
    hamilton_ = sample.hamilton;
    const std::size_t n = sample.state.size();

    // The geometry: records of n + 2 doubles and a flag byte, in chunks of
    // per_chunk; memory_records in the memory ring, whole chunks of them when
    // the run may spill.
    const std::size_t stride = n + kSampleHeader;
    const std::size_t record_bytes = bytes_per_sample(dimension_);
    const std::size_t in_memory = std::max<std::size_t>(1, budget_ / record_bytes);
    std::size_t per_chunk = std::max<std::size_t>(1, std::min(in_memory, kChunkBytes / record_bytes));
    std::size_t memory_records = std::min(max_capacity_, in_memory);
    std::uint64_t capacity = memory_records;
    bool spill_mode = false;
    std::size_t disk_slots = 0;
    if (disk_budget_ > 0 && max_capacity_ > in_memory) {
        // Spilling moves whole chunks, so the ring is cut to a multiple of them: room for 10
        // samples in chunks of 4 gives a ring of 8.
        const std::size_t ring = in_memory / per_chunk * per_chunk;
        // A temporary object, made to ask how large a slot becomes for this chunk. The size is
        // spelled out because chunk_doubles() would still use the old stride_.
        const std::size_t slot_bytes = SpillFile(QString(), (per_chunk * stride + (per_chunk + 7) / 8) * 8).slot_bytes();
        disk_slots = static_cast<std::size_t>(std::min<std::uint64_t>(disk_budget_ / slot_bytes, 1u << 30));
        // One slot is kept out of the capacity for the oldest chunk, which stays on disk while
        // part of it is still held. With a ring of 8, chunks of 4 and 3 slots the capacity is 16:
        // at sample 16 the oldest kept is 1, so samples 0-3 and 4-7 still take two slots and 8-11
        // need the third.
        if (disk_slots >= 2) {
            spill_mode = true;
            memory_records = ring;
            capacity = std::min<std::uint64_t>(max_capacity_, ring + (disk_slots - 1) * std::uint64_t{per_chunk});
        }
    }
    // A capacity smaller than a chunk would otherwise allocate records that are never used.
    per_chunk = std::min(per_chunk, memory_records);
    const std::size_t chunks = (memory_records + per_chunk - 1) / per_chunk;
    // With the same geometry the chunks are reused; writable_chunk() replaces those a snapshot
    // still holds when they are written.
    if (stride != stride_ || per_chunk != per_chunk_ || memory_records != memory_records_) memory_.clear();
    stride_ = stride;
    per_chunk_ = per_chunk;
    memory_records_ = memory_records;
    capacity_ = capacity;
    spill_mode_ = spill_mode;
    spill_failed_ = false;
    disk_slots_ = disk_slots;
    try {
        memory_.resize(chunks);  // null chunks: allocated as the samples arrive
    } catch (const std::bad_alloc&) {
        memory_.clear();
        // Dimension 0 stands for no run, so the next step or break tries to start one again.
        dimension_ = 0;
        return;
    }
    forget_disk();
    first_ = 0;
    taken_ = 0;
    lost_one_ = false;
    segments_.clear();
    front_extent_stale_ = false;
    pyramid_.clear(0, capacity_);
    pyramid_ok_ = true;
    // Depends on the new dimension_ and must be set before the first append, which feeds the
    // pyramid with this index.
    watched_index_ = watched();

    strobe_ring_.reset(n + kStrobeHeader, max_strobe_capacity_, strobe_budget_);
    ++strobe_changes_;
    ++strobe_run_;
    strobes_taken_ = 0;
    ++run_;
    append(sample, true);
}

// Copy on write: true when chunk c belongs to the ring alone, if need be after giving it a new
// block. keep_contents is false when the old samples are not needed from memory. On failure the
// old chunk is left as it was.
bool History::writable_chunk(std::size_t c, bool keep_contents) noexcept {
    std::shared_ptr<double[]>& chunk = memory_[c];
    if (chunk && chunk.use_count() == 1) return true;
    try {
        const std::size_t doubles = chunk_doubles(records_in(c));
        std::shared_ptr<double[]> fresh = std::make_shared_for_overwrite<double[]>(doubles);
        // A snapshot holds the old one: copied, and the snapshot keeps it.
        if (chunk && keep_contents) std::memcpy(fresh.get(), chunk.get(), doubles * sizeof(double));
        chunk = std::move(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Writes ring chunk c to disk as the newest disk chunk. It must be full, and first_of_chunk, the
// number of its first sample, a multiple of per_chunk_. The slot counters and disk_end_ change
// last, so a failure leaves the samples readable from memory.
bool History::spill(std::size_t c, std::uint64_t first_of_chunk) noexcept {
    // The places of chunks that fell off while a snapshot held them are
    // free once it has let go.
    for (std::size_t i = retired_.size(); i-- > 0;) {
        // A count of 1 means that retired_ is the last holder. Going backwards, the erase does not
        // shift entries still to be looked at.
        if (retired_[i].use_count() == 1) {
            const std::size_t slot = retired_[i]->slot();
            retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
            try {
                free_slots_.push_back(slot);
            } catch (const std::bad_alloc&) {
            }
        }
    }
    try {
        const std::size_t bytes = chunk_doubles(per_chunk_) * sizeof(double);
        if (!spill_) spill_ = std::make_unique<SpillFile>(spill_folder_, bytes);
        // A free place, or a new one: beyond the bound only while snapshots
        // hold places that fell off.
        const bool reused = !free_slots_.empty();
        if (!reused && next_slot_ >= disk_slots_ && retired_.empty()) return false;
        const std::size_t slot = reused ? free_slots_.back() : next_slot_;
        std::shared_ptr<const SpillMapping> mapping = spill_->write(slot, memory_[c].get(), bytes);
        if (!mapping) return false;
        // Fixes the number of the front disk chunk, from which locate() counts: a first spill of
        // samples 8-11 in chunks of 4 makes it 2.
        if (disk_.empty()) disk_first_chunk_ = first_of_chunk / per_chunk_;
        disk_.push_back(std::move(mapping));
        if (reused)
            free_slots_.pop_back();
        else
            ++next_slot_;
        // From here on locate() finds these samples on disk, and their ring slots may be
        // overwritten.
        disk_end_ = first_of_chunk + per_chunk_;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The spill failed: what is on disk is given up, and the history goes on as
// a ring in memory.
void History::give_up_disk() noexcept {
    spill_failed_ = true;
    // Keeps append() from trying to spill again in this run; start() decides afresh for the next.
    spill_mode_ = false;
    // first_ may now lie before what memory holds, so the caller must call drop_oldest()
    // afterwards.
    capacity_ = memory_records_;
    for (const std::shared_ptr<const SpillMapping>& d : disk_) {
        if (d.use_count() > 1) {
            try {
                retired_.push_back(d);
            } catch (const std::bad_alloc&) {
            }
        }
    }
    disk_.clear();
    // With 0 here locate() looks for each sample in memory.
    disk_end_ = 0;
    disk_first_chunk_ = 0;
    spill_.reset();
}

// Moves the start of the history forward, never back, and lets go of the disk chunks, segments and
// pyramid blocks before it. Memory is left alone, as the ring overwrites its slots in turn.
void History::drop_oldest(std::uint64_t new_first) noexcept {
    if (new_first <= first_) return;
    first_ = std::min(new_first, taken_);
    // A chunk goes when its last sample has gone: with chunks of 4, chunk 0 stays while first_ is
    // 3 and goes at 4.
    while (!disk_.empty() && (disk_first_chunk_ + 1) * per_chunk_ <= first_) {
        std::shared_ptr<const SpillMapping> gone = std::move(disk_.front());
        disk_.pop_front();
        ++disk_first_chunk_;
        try {
            // A snapshot still reads this slot, so it must not be written again yet; spill() frees
            // it once the snapshot is gone.
            if (gone.use_count() > 1)
                retired_.push_back(std::move(gone));
            else
                free_slots_.push_back(gone->slot());
        } catch (const std::bad_alloc&) {
        }
    }
    while (segments_.size() > 1 && segments_[1].start <= first_) segments_.pop_front();
    // The samples that set the front segment's lowest or highest energy may be among those
    // dropped, so energy_extent() has to look again.
    front_extent_stale_ = true;
    pyramid_.forget_before(first_);
}

// Stores sample n in ring slot n % memory_records_. The order matters: first the chunk is made
// writable, spilling or copying it, then the oldest samples are dropped, then the record is
// written, and after that taken_ makes it visible to the readers.
void History::append(const page::Sample& sample, bool segment_start) noexcept {
    const std::uint64_t n = taken_;
    std::size_t slot = static_cast<std::size_t>(n % memory_records_);
    std::size_t c = slot / per_chunk_;
    std::size_t offset = slot % per_chunk_;
    if (!memory_[c]) {
        // Not yet full: a new chunk. With none to be had, the ring ends at the
        // chunks it holds (whole ones when it spills).
        if (!writable_chunk(c, false)) {
            if (c == 0) {
                lost_one_ = true;  // no room at all: the sample is dropped
                return;
            }
            // Chunks fill in order, so here n is c * per_chunk_ and the samples held keep their
            // slots in the shorter ring. If the second chunk of 4 cannot be had at n = 4, the ring
            // shrinks to 4 and the repeated call puts sample 4 in slot 0.
            memory_records_ = c * per_chunk_;
            memory_.resize(c);
            if (spill_mode_)
                capacity_ = std::min<std::uint64_t>(max_capacity_, memory_records_ + (disk_slots_ - 1) * std::uint64_t{per_chunk_});
            else
                capacity_ = memory_records_;
            append(sample, segment_start);
            return;
        }
    } else {
        // The ring has come round: in the spill mode a whole chunk of the
        // oldest samples in memory goes to disk before its first slot is
        // written again.
        bool spilled = false;
        if (spill_mode_ && n >= memory_records_ && offset == 0) {
            // The chunk about to be overwritten starts one lap back: with a ring of 8 and n = 12,
            // it holds samples 4-7.
            const std::uint64_t oldest = n - memory_records_;
            // A chunk wholly before first_ is no longer part of the history and need not go to
            // disk.
            if (oldest + per_chunk_ > first_) {
                drop_oldest(n + 1 > capacity_ ? n + 1 - capacity_ : 0);  // make room on disk first
                if (spill(c, oldest)) {
                    spilled = true;
                } else {
                    give_up_disk();
                    // Leaves room for sample n in a full ring, now that memory is all there is.
                    drop_oldest(n + 1 - memory_records_);
                }
            }
        }
        // A chunk just spilled can be read from disk, so a fresh block needs no copy; otherwise
        // its other samples are still wanted.
        if (!writable_chunk(c, !spilled)) {
            lost_one_ = true;  // a snapshot holds it and no copy can be had
            return;
        }
    }
    // Before the write, because in a plain ring the sample dropped is the one in this slot: with
    // capacity 8, n = 8 moves first_ to 1 and then overwrites sample 0.
    if (n + 1 > capacity_) drop_oldest(n + 1 - capacity_);
    double* p = memory_[c].get() + offset * stride_;
    p[kRecordTime] = sample.t;
    p[kRecordEnergy] = sample.energy;
    std::copy(sample.state.begin(), sample.state.end(), p + kSampleHeader);
    // After a lost sample the next one stored starts a segment, so that the gap shows as a break.
    const bool starts = segment_start || lost_one_;
    reinterpret_cast<std::uint8_t*>(memory_[c].get() + records_in(c) * stride_)[offset] = starts ? 1 : 0;
    lost_one_ = false;
    taken_ = n + 1;
    last_t_ = sample.t;
    note_segment(n, sample, starts);
    feed_pyramid(p, starts);
}

// Keeps, for each segment, the first finite energy and its sample number, the first finite rest
// energy and the range of the finite energies. Energies NaN, 5, 4 from sample 10 on give e0 = 5 at
// 11, lo = 4 and hi = 5. Until a finite one comes, e0_at is the largest number, later than any
// sample.
void History::note_segment(std::uint64_t n, const page::Sample& sample, bool segment_start) noexcept {
    const double e = sample.energy;
    const bool finite = std::isfinite(e);
    const double rest = std::isfinite(sample.rest_energy) ? sample.rest_energy : kNaN;
    if (segment_start || segments_.empty()) {
        try {
            segments_.push_back({n, finite ? e : kNaN, finite ? n : ~std::uint64_t{0}, rest, finite ? e : kInf,
                                 finite ? e : -kInf});
            return;
        } catch (const std::bad_alloc&) {
            if (segments_.empty()) return;  // the segment goes on in the last one
        }
    }
    Segment& s = segments_.back();
    if (finite) {
        if (!std::isfinite(s.e0)) {
            s.e0 = e;
            s.e0_at = n;
        }
        s.lo = std::min(s.lo, e);
        s.hi = std::max(s.hi, e);
    }
    if (!std::isfinite(s.rest)) s.rest = rest;
}

// The reference energy in force at the oldest sample held. It outlives the sample it was read
// from, since the segment keeps it; it is NaN when the segment's first finite energy comes after
// first_.
double History::reference_energy() const noexcept {
    if (segments_.empty()) return kNaN;
    const Segment& s = segments_[segment_of(first_)];
    return s.e0_at <= first_ ? s.e0 : kNaN;
}

// The last segment starting at or before n, by binary search over the ascending starts: with
// starts 0, 10 and 20, n = 10 gives 1 and n = 25 gives 2.
std::size_t History::segment_of(std::uint64_t n) const noexcept {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), n,
                                        [](std::uint64_t x, const Segment& s) { return x < s.start; });
    return after == segments_.begin() ? 0 : static_cast<std::size_t>(after - segments_.begin() - 1);
}

// Uses the range gathered while appending, except for a front segment that has lost samples: that
// one is searched again on each call, since nothing is stored here.
void History::energy_extent(std::size_t i, double* lo, double* hi) const noexcept {
    if (i > 0 || !front_extent_stale_) {
        *lo = segments_[i].lo;
        *hi = segments_[i].hi;
        return;
    }
    const std::uint64_t end = segments_.size() > 1 ? segments_[1].start : taken_;
    extent(kEnergy, first_, end, lo, hi);
}

// --- the watched pendulum --------------------------------------------------------

int History::watched() const noexcept {
    // A choice outside the present system falls back to the last pendulum but stays in watch_: a
    // choice of 2 gives 1 with two pendulums and 2 again with three.
    const int n = dimension_ / 2;
    if (n <= 0) return -1;
    return watch_ < 0 || watch_ >= n ? n - 1 : watch_;
}

void History::watch(int pendulum) noexcept {
    watch_ = pendulum;
    // The pyramid covers one pendulum, and rebuilding it reads every sample held, on disk too, so
    // this is done only when the pendulum in effect changes.
    if (dimension_ > 0 && watched() != watched_index_) rebuild_pyramid();
}

// With dimension 4 and pendulum 1 watched, the angle is double 3 of the record and the rate double
// 5.
double History::series(std::uint64_t n, int s) const noexcept {
    const double* r = record(n);
    switch (s) {
    case kAngle: return r[kSampleHeader + static_cast<std::size_t>(watched_index_)];
    case kRate: return r[kSampleHeader + static_cast<std::size_t>(dimension_ / 2 + watched_index_)];
    default: return r[kRecordEnergy];
    }
}

void History::feed_pyramid(const double* r, bool starts) noexcept {
    if (!pyramid_ok_) return;
    const std::size_t k = static_cast<std::size_t>(watched_index_);
    // In the order of the series numbers, because extent() picks a block's lo and hi by the same
    // number that series() takes.
    const double values[MinMaxPyramid::kSeries] = {r[kSampleHeader + k],
                                                   r[kSampleHeader + static_cast<std::size_t>(dimension_ / 2) + k],
                                                   r[kRecordEnergy]};
    try {
        pyramid_.append(values, starts);
    } catch (const std::bad_alloc&) {
        // Without it the plots read every sample; they stay right.
        pyramid_ok_ = false;
        pyramid_.clear(0);
    }
}

// Feeds the held samples again in order, with their segment flags, from first_ on. The change
// counter moves so that readers notice the other pendulum's curves.
void History::rebuild_pyramid() noexcept {
    watched_index_ = watched();
    pyramid_.clear(first_, capacity_);
    pyramid_ok_ = true;
    for (std::uint64_t n = first_; n < taken_ && pyramid_ok_; ++n) feed_pyramid(record(n), flag(n));
    ++changes_;
}

// Takes ready-made lows and highs from the pyramid's blocks and reads sample by sample where no
// block serves. The range is cut to the samples held; without a finite value the result is lo =
// +inf, hi = -inf.
void History::extent(int s, std::uint64_t a, std::uint64_t b, double* lo, double* hi) const noexcept {
    double l = kInf, h = -kInf;
    walk_pyramid(
        pyramid_, std::max(a, first_), std::min(b, taken_), [](const MinMaxPyramid::Block&) { return true; },
        [&](int, const MinMaxPyramid::Block& k, std::uint64_t, std::uint64_t) {
            l = std::min(l, k.lo[static_cast<std::size_t>(s)]);
            h = std::max(h, k.hi[static_cast<std::size_t>(s)]);
        },
        [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t n = from; n < to; ++n) {
                const double v = series(n, s);
                if (std::isfinite(v)) {
                    l = std::min(l, v);
                    h = std::max(h, v);
                }
            }
        });
    *lo = l;
    *hi = h;
}

// --- snapshots, memory and disk ---------------------------------------------------

std::shared_ptr<const History::Snapshot> History::snapshot() const {
    // Copies chunk pointers, not samples, so the cost goes with the number of chunks. The shared
    // pointers raise the use counts by which writable_chunk() copies before writing and
    // drop_oldest() holds back a disk slot.
    std::shared_ptr<Snapshot> s(new Snapshot);
    s->dimension_ = dimension_;
    s->hamilton_ = hamilton_;
    s->first_ = first_;
    s->end_ = taken_;
    s->stride_ = stride_;
    s->per_chunk_ = per_chunk_;
    s->memory_records_ = memory_records_;
    s->disk_end_ = disk_end_;
    s->disk_first_chunk_ = disk_first_chunk_;
    s->memory_.assign(memory_.begin(), memory_.end());
    s->disk_.assign(disk_.begin(), disk_.end());
    return s;
}

std::uint64_t History::disk_bytes() const noexcept { return spill_ ? spill_->disk_bytes() : 0; }

// Counts the ring's allocated chunks; the strobe list, the pyramid and old chunks that only
// snapshots hold are not in it.
std::size_t History::memory_bytes() const noexcept {
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < memory_.size(); ++c)
        if (memory_[c]) bytes += chunk_doubles(records_in(c)) * sizeof(double);
    return bytes;
}

// --- strobes and clearing ----------------------------------------------------------

void History::append_strobe(const page::Sample& sample) noexcept {
    double* p = strobe_ring_.push();
    if (!p) return;
    p[kRecordTime] = sample.t;
    std::copy(sample.state.begin(), sample.state.end(), p + kStrobeHeader);
    ++strobe_changes_;
    // Counts the points of this section since it began, including those the ring has overwritten,
    // so it can exceed the number held.
    ++strobes_taken_;
}

// Empties the ring but keeps its chunks for the points to come. The new strobe_run_ tells this
// apart from points merely being added.
void History::clear_strobes() noexcept {
    strobe_ring_.head = 0;
    strobe_ring_.size = 0;
    ++strobe_changes_;
    ++strobe_run_;
    strobes_taken_ = 0;
    ++changes_;
}

void History::set_strobe_frequency(double frequency) noexcept {
    if (!std::isfinite(frequency) || frequency < 0.0) frequency = 0.0;
    // An unchanged frequency keeps the points; a changed one clears them, as points strobed at two
    // frequencies do not belong in one section.
    if (frequency == strobe_frequency_) return;
    strobe_frequency_ = frequency;
    clear_strobes();
}

// The free slots and the next slot number belong to the file being given up, so they go with it;
// the next spill makes a new file from slot 0.
void History::forget_disk() noexcept {
    disk_.clear();
    retired_.clear();
    free_slots_.clear();
    next_slot_ = 0;
    spill_.reset();
    disk_first_chunk_ = 0;
    disk_end_ = 0;
}

// Gives the memory back as well, unlike start(), which may reuse it. The watched pendulum, the
// strobe frequency and the bounds stay for the next run.
void History::clear() noexcept {
    memory_.clear();
    memory_.shrink_to_fit();
    forget_disk();
    stride_ = 0;
    // 1 rather than 0, because these sizes are used as divisors.
    per_chunk_ = 1;
    memory_records_ = 1;
    capacity_ = 1;
    strobe_ring_.release();
    ++strobe_run_;
    strobes_taken_ = 0;
    dimension_ = 0;
    hamilton_ = false;
    first_ = 0;
    taken_ = 0;
    segments_.clear();
    pyramid_.clear(0);
    watched_index_ = -1;
    ++run_;
    ++strobe_changes_;
    ++changes_;
}

History::StrobePoint History::strobe(std::size_t i) const noexcept {
    // The returned state points into the ring, so it holds only until that slot is written again
    // or the ring is released.
    const double* p = strobe_ring_.at(strobe_ring_.slot(i));
    return {p[kRecordTime], {p + kStrobeHeader, static_cast<std::size_t>(dimension_)}};
}

}  // namespace views
