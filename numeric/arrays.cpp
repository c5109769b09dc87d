// SPDX-License-Identifier: GPL-3.0-or-later
// Heap vectors and matrices of doubles.
//
// Every block comes from malloc/realloc and goes back with free. Sizes are
// computed in size_t and checked for overflow before anything is allocated;
// an impossible size or a refusal of the heap throws std::bad_alloc. A count
// of zero still gets a block of one element, so a successful call never
// returns null.
#include "numeric/arrays.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The test hook: how many more allocations succeed, or -1 for all.
int allocations_left = -1;

// malloc, or realloc when old is given, unless the test hook refuses.
void* allocate(void* old, std::size_t bytes) {
    if (allocations_left == 0) {
        return nullptr;
    }
    if (allocations_left > 0) {
        --allocations_left;
    }
    return old == nullptr ? std::malloc(bytes) : std::realloc(old, bytes);
}

// Bytes for `count` elements of `size` bytes each, at least one element.
// Throws std::bad_alloc when count is negative or the product exceeds size_t.
std::size_t block_bytes(std::size_t count, std::size_t size) {
    if (count == 0) {
        count = 1;
    }
    if (count > SIZE_MAX / size) {
        throw std::bad_alloc();
    }
    return count * size;
}

std::size_t checked_count(int n) {
    if (n < 0) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(n);
}

// Sizes of a rows x cols matrix: the row-pointer array and the element block.
struct MatrixBytes {
    std::size_t row_array;
    std::size_t block;
};

MatrixBytes matrix_bytes(int rows, int cols) {
    const std::size_t r = checked_count(rows);
    const std::size_t c = checked_count(cols);
    if (c != 0 && r > SIZE_MAX / c) {
        throw std::bad_alloc();
    }
    return {block_bytes(r, sizeof(double*)), block_bytes(r * c, sizeof(double))};
}

// row[0] = block, row[i] = row[i - 1] + cols for i = 1 .. rows - 1.
void set_row_pointers(Matrix m, double* block, int rows, int cols) {
    m[0] = block;
    for (int i = 1; i < rows; ++i) {
        m[i] = m[i - 1] + cols;
    }
}

}  // namespace

// malloc of 8 n bytes (at least 8). Owns nothing afterwards: the caller frees
// the result with vector_free. The elements are not initialised.
Vector vector_new(int n) {
    const std::size_t bytes = block_bytes(checked_count(n), sizeof(double));
    void* p = allocate(nullptr, bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<Vector>(p);
}

// realloc of v to 8 n bytes (at least 8): the first min(old, n) elements are
// kept, the rest is uninitialised. The size is checked before realloc is
// called, and realloc leaves v alone when it fails, so a throw leaves v as it
// was and still owned by the caller. On success v must no longer be used.
Vector vector_resize(Vector v, int n) {
    if (v == nullptr) {
        return vector_new(n);
    }
    const std::size_t bytes = block_bytes(checked_count(n), sizeof(double));
    void* p = allocate(v, bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<Vector>(p);
}

// free(v); v may be null.
void vector_free(Vector v) {
    std::free(v);
}

// to[i] = from[i] for i = 0 .. n - 1 in that order, each element copied as its
// eight bytes (a NaN keeps its payload, -0.0 its sign). No allocation, no
// check of the pointers; n <= 0 touches neither array.
void vector_copy(int n, const double* from, double* to) {
    for (int i = 0; i < n; ++i) {
        std::memcpy(&to[i], &from[i], sizeof(double));
    }
}

// vector_new(n) filled by vector_copy(n, from, ·); the caller owns the result.
Vector vector_dup(int n, const double* from) {
    Vector v = vector_new(n);
    vector_copy(n, from, v);
    return v;
}

// Two mallocs: max(rows, 1) row pointers and one block of max(rows cols, 1)
// doubles, with row[i] = block + i cols. If the block is refused the row
// array is freed before the throw. The elements are not initialised; release
// with matrix_free.
Matrix matrix_new(int rows, int cols) {
    const MatrixBytes bytes = matrix_bytes(rows, cols);
    auto* m = static_cast<Matrix>(allocate(nullptr, bytes.row_array));
    if (m == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<double*>(allocate(nullptr, bytes.block));
    if (block == nullptr) {
        std::free(m);
        throw std::bad_alloc();
    }
    set_row_pointers(m, block, rows, cols);
    return m;
}

// Resizes m to rows x cols. The block is found through row pointer 0 and
// realloc'ed, so its leading elements survive as a flat sequence; the row
// pointers are then re-derived as in matrix_new. The order makes a failure
// harmless: the new row array is malloc'ed first, then the block realloc'ed
// (a null row pointer 0 gets a fresh block), and only then is the old row
// array freed. On a throw the new row array has been freed and m, its row
// pointers and its block are exactly as they were.
Matrix matrix_resize(Matrix m, int rows, int cols) {
    if (m == nullptr) {
        return matrix_new(rows, cols);
    }
    const MatrixBytes bytes = matrix_bytes(rows, cols);
    auto* fresh = static_cast<Matrix>(allocate(nullptr, bytes.row_array));
    if (fresh == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<double*>(m[0] == nullptr ? allocate(nullptr, bytes.block)
                                                       : allocate(m[0], bytes.block));
    if (block == nullptr) {
        std::free(fresh);
        throw std::bad_alloc();
    }
    std::free(m);
    set_row_pointers(fresh, block, rows, cols);
    return fresh;
}

void matrix_free(Matrix m) {
    if (m == nullptr) {
        return;
    }
    std::free(m[0]);
    std::free(m);
}

int* int_vector_new(int n) {
    void* p = allocate(nullptr, block_bytes(checked_count(n), sizeof(int)));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<int*>(p);
}

void int_vector_free(int* v) {
    std::free(v);
}

Point* point_vector_new(int n) {
    const std::size_t count = checked_count(n);
    void* p = allocate(nullptr, block_bytes(count, sizeof(Point)));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    auto* points = static_cast<Point*>(p);
    for (std::size_t i = 0; i < count; ++i) {
        points[i] = Point{};
    }
    return points;
}

void point_vector_free(Point* v) {
    std::free(v);
}

void fail_allocations_after(int successes) noexcept {
    allocations_left = successes < 0 ? -1 : successes;
}
