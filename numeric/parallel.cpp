// SPDX-License-Identifier: GPL-3.0-or-later
#include "numeric/parallel.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMostThreads = 8;

// Workers that have just finished a part look for the next call for this
// long before they sleep: the calls of one step come a few tens of
// microseconds apart, and waking a sleeping thread takes about as long.
constexpr auto kSpin = std::chrono::microseconds(1000);

int machine_width() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMostThreads);
}

std::atomic<int> width{machine_width()};

thread_local bool inside_part = false;

// The workers, made on the first call that can use them and kept for the
// program's life. One call at a time. A call is published in one word, its
// generation, its number of parts and the next part to claim; a thread
// claims a part by advancing that word, so that a claim is always of the
// call it read. A call returns once every part has ended, so the part
// function a claim runs is still the one of its call.
class Pool {
public:
    static Pool& shared() {
        static Pool* pool = new Pool;  // never destroyed: workers may outlive main's statics
        return *pool;
    }

    // False when another call holds the pool (the caller then runs serially).
    bool run(std::size_t parts, const std::function<void(std::size_t)>& part, int threads) {
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        grow(threads - 1);
        part_.store(&part, std::memory_order_relaxed);
        pending_.store(parts, std::memory_order_relaxed);
        flags_.store(0, std::memory_order_relaxed);
        error_ = nullptr;
        generation_ = (generation_ + 1) & kGenerationMask;
        state_.store(generation_ << 40 | static_cast<std::uint64_t>(parts) << 24);
        if (sleepers_.load() > 0) {
            std::lock_guard lock(m_);
            wake_.notify_all();
        }
        work(false);
        for (const auto until = std::chrono::steady_clock::now() + kSpin;
             pending_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until;) {
        }
        if (pending_.load(std::memory_order_acquire) != 0) {
            std::unique_lock lock(m_);
            done_.wait(lock, [&] { return pending_.load(std::memory_order_acquire) == 0; });
        }
        if (const int flags = flags_.load(); flags != 0) std::feraiseexcept(flags);
        if (error_) std::rethrow_exception(error_);
        return true;
    }

    static constexpr std::size_t kMostParts = 0xffff;

private:
    static constexpr std::uint64_t kGenerationMask = 0xffffff;

    Pool() = default;

    // Where the system gives no more threads, the calls run on those there
    // are (the caller's own at least).
    void grow(int workers) {
        while (static_cast<int>(threads_.size()) < workers && !refused_) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                refused_ = true;
            }
        }
    }

    static std::uint64_t generation_of(std::uint64_t state) { return state >> 40; }

    void serve() {
        std::uint64_t seen = generation_of(state_.load(std::memory_order_acquire));
        for (;;) {
            auto fresh = [&] { return generation_of(state_.load()) != seen; };
            for (const auto until = std::chrono::steady_clock::now() + kSpin;
                 !fresh() && std::chrono::steady_clock::now() < until;) {
            }
            if (!fresh()) {
                std::unique_lock lock(m_);
                sleepers_.fetch_add(1);
                wake_.wait(lock, fresh);
                sleepers_.fetch_sub(1);
            }
            seen = generation_of(state_.load(std::memory_order_acquire));
            work(true);
        }
    }

    // Claims and runs parts until none is left. On a worker each part starts
    // with clear flags and hands on those it raised.
    void work(bool worker) {
        for (;;) {
            std::uint64_t state = state_.load(std::memory_order_acquire);
            std::size_t i = 0;
            for (;;) {
                i = static_cast<std::size_t>(state & 0xffffff);
                const auto parts = static_cast<std::size_t>((state >> 24) & 0xffff);
                if (i >= parts) return;
                if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) break;
            }
            const auto* part = part_.load(std::memory_order_relaxed);
            if (worker) std::feclearexcept(FE_ALL_EXCEPT);
            inside_part = true;
            try {
                (*part)(i);
            } catch (...) {
                std::lock_guard lock(m_);
                if (!error_) error_ = std::current_exception();
            }
            inside_part = false;
            if (worker) flags_.fetch_or(std::fetestexcept(FE_ALL_EXCEPT));
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard lock(m_);
                done_.notify_all();
            }
        }
    }

    std::mutex busy_;
    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::atomic<int> sleepers_{0};
    std::uint64_t generation_ = 0;  // the caller's, under busy_
    std::atomic<std::uint64_t> state_{0};
    std::atomic<const std::function<void(std::size_t)>*> part_{nullptr};
    std::atomic<std::size_t> pending_{0};
    std::atomic<int> flags_{0};
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
    bool refused_ = false;
};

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

}  // namespace

void parallel_for(std::size_t parts, const std::function<void(std::size_t)>& part) {
    const int threads = std::min<std::size_t>(static_cast<std::size_t>(width.load()), parts);
    if (threads <= 1 || inside_part || parts > Pool::kMostParts || !Pool::shared().run(parts, part, threads))
        serially(parts, part);
}

int parallel_width() { return width.load(); }

int set_parallel_width(int w) { return width.exchange(std::max(1, w)); }
