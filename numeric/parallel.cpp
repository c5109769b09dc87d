// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's cores through oneTBB: the only file that knows it.
//
// A call's parts are TBB tasks of one part each in an arena as wide as the
// call (the caller's thread takes part in it). TBB's workers look for more
// work for a while after a call (some 0.1 ms, about what waking a sleeping
// thread costs on a virtual machine) and then sleep until the next, so that
// the calls of one step, a few tens of microseconds apart, find them awake,
// while a page waiting for its next tick does not keep them busy. (Our own
// pool that slept after a few microseconds took the parallel-multiple tick
// at 10000 pendulums from 1.7 to 2.6 ms: each of its ten calls waited some
// 30 us for every thread it woke.)
#include "numeric/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace {

constexpr int kMostThreads = 8;

int machine_width() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMostThreads);
}

std::atomic<int> width{machine_width()};

thread_local bool inside_part = false;

// One call at a time; the others run serially on their own threads.
std::mutex busy;

// TBB may keep up to kMostThreads threads at work, also where the machine
// has fewer cores (set_parallel_width asks for so many).
void allow_most_threads() {
    static const auto* allowed =
        new tbb::global_control(tbb::global_control::max_allowed_parallelism, kMostThreads);
    (void)allowed;
}

// The arena of a width, made on its first call and kept for the program's
// life (TBB's workers may outlive main's statics); under `busy`.
tbb::task_arena& arena_of(int threads) {
    static std::array<tbb::task_arena*, kMostThreads + 1> arenas{};
    tbb::task_arena*& arena = arenas[static_cast<std::size_t>(threads)];
    if (!arena) {
        allow_most_threads();
        auto made = std::make_unique<tbb::task_arena>(threads);
        made->initialize();
        arena = made.release();
    }
    return *arena;
}

void serially(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::exception_ptr error;
    for (std::size_t i = 0; i < parts; ++i) {
        try {
            part(i);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

// Every part once, in TBB's arena of `threads`. A part on another thread than
// the caller's starts with clear fault flags and hands on those it raised;
// the caller's own parts raise theirs where they run. The first exception
// that a part throws is kept and rethrown once all have ended.
void in_arena(std::size_t parts, const std::function<void(std::size_t)>& part, int threads) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> flags{0};
    std::mutex error_mutex;
    std::exception_ptr error;
    arena_of(threads).execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, parts, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                const bool elsewhere = std::this_thread::get_id() != caller;
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    if (elsewhere) std::feclearexcept(FE_ALL_EXCEPT);
                    inside_part = true;
                    try {
                        part(i);
                    } catch (...) {
                        std::lock_guard lock(error_mutex);
                        if (!error) error = std::current_exception();
                    }
                    inside_part = false;
                    if (elsewhere) flags.fetch_or(std::fetestexcept(FE_ALL_EXCEPT));
                }
            },
            tbb::simple_partitioner());
    });
    if (const int raised = flags.load(); raised != 0) std::feraiseexcept(raised);
    if (error) std::rethrow_exception(error);
}

}  // namespace

void parallel_for(std::size_t parts, const std::function<void(std::size_t)>& part) {
    const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(width.load()), parts));
    std::unique_lock lock(busy, std::defer_lock);
    if (threads <= 1 || inside_part || !lock.try_lock()) {
        serially(parts, part);
        return;
    }
    in_arena(parts, part, threads);
}

int parallel_width() { return width.load(); }

int set_parallel_width(int w) { return width.exchange(std::clamp(w, 1, kMostThreads)); }
