// SPDX-License-Identifier: GPL-3.0-or-later
// Work split into parts that run at once on the machine's cores: the
// evaluations of thousands of pendulums, the bands of a crowded picture.
// The threads are oneTBB's (numeric/parallel.cpp is the only file that knows
// it): after a call they look for more work for about a tenth of a
// millisecond and then sleep until the next call, which wakes them (some
// 30 us on a virtual machine); a call pays only for parts of more work.
//
// A part must not depend on another: each writes its own results, and the
// caller combines them afterwards in a fixed order, so that what it computes
// is the same to the bit whatever the number of cores. The floating-point
// fault flags that the parts raise on other threads are raised again on the
// calling thread before parallel_for returns, so check_fp_errors after it
// sees every fault, as it would had the parts run one after another there.
#pragma once

#include <cstddef>
#include <functional>

// Runs part(0) .. part(parts - 1), each once, on the calling thread and up to
// parallel_width() - 1 worker threads, and returns when all have ended. The
// first exception a part throws is rethrown here once every part has ended.
// Called from inside a part, or while another thread's call runs, the parts
// run one after another on the calling thread.
void parallel_for(std::size_t parts, const std::function<void(std::size_t)>& part);

// How many threads parallel_for uses at most, the caller's included: the
// machine's cores, at most 8; 1 where the machine does not say.
int parallel_width();

// Sets the width for the calling program (1 to 8, whatever the machine's
// cores; 1 runs every part on the calling thread), e.g. to compare one
// thread with many; returns the width it replaces. Not to be called while a
// parallel_for runs.
int set_parallel_width(int width);

// part(from, to) for the blocks [first, first + block), [first + block, ...)
// of [first, last), the last one shorter, at once; one block is run
// directly on the calling thread, none when first >= last.
template <class Part>
void parallel_blocks(int first, int last, int block, Part&& part) {
    if (first >= last) return;
    const int blocks = (last - first - 1) / block + 1;
    if (blocks == 1) {
        part(first, last);
        return;
    }
    parallel_for(static_cast<std::size_t>(blocks), [&](std::size_t b) {
        const int from = first + static_cast<int>(b) * block;
        part(from, last - from > block ? from + block : last);
    });
}
