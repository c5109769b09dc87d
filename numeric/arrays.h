// SPDX-License-Identifier: GPL-3.0-or-later
// Heap vectors and matrices of doubles, and the derivative-function signature
// shared by every pendulum model.
#pragma once

#include <memory>

// A heap array of doubles. It does not know its length: every function that
// takes a Vector also takes the count, and the owner keeps it.
using Vector = double*;

// Row-pointer matrix: an array of `rows` pointers into one contiguous block of
// rows x cols doubles, row after row. Row pointer 0 is always the start of the
// block, so rows are exchanged by content, never by pointer.
using Matrix = double**;

// dy/dt = f(t, y) of one system. `system` is the record whose equations are
// evaluated (only read, apart from scratch storage the record keeps for its
// own evaluations); y is read, dydt receives the derivative. The dimension is
// fixed by the system and not passed.
using DvdtFunction = void (*)(void* system, double t, const double* y, double* dydt);

// A pixel position in an image: x to the right, y downward.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

// n doubles, uninitialised; n = 0 still gives a valid block (of one element).
// Throws std::bad_alloc when n is negative, when 8 x n bytes do not fit a
// size_t, or when the heap refuses. Release with vector_free.
Vector vector_new(int n);

// v resized to n doubles, keeping the first min(old, n) elements; v null is
// vector_new(n). The block may move: use the returned pointer. On failure
// std::bad_alloc is thrown and v is still valid and unchanged.
Vector vector_resize(Vector v, int n);

// Releases a Vector from the functions above (null is allowed).
void vector_free(Vector v);

// Copies n doubles from `from` to `to`, element 0 first, each as its bit
// pattern. n <= 0 copies nothing. Note the order: count, source, destination.
void vector_copy(int n, const double* from, double* to);

// A new Vector holding a copy of the n doubles at `from`.
Vector vector_dup(int n, const double* from);

// rows x cols matrix, uninitialised; a zero size still gives a row pointer 0
// and a one-element block. Throws std::bad_alloc like vector_new when a size
// is negative, rows x cols doubles do not fit a size_t, or the heap refuses.
// There is no free function: the block is the malloc'ed block at row pointer
// 0, the row array a malloc'ed array of its own.
Matrix matrix_new(int rows, int cols);

// Releases a Matrix from the functions here: its block through row pointer 0,
// then the row array (null is allowed).
void matrix_free(Matrix m);

// m resized to rows x cols; m null is matrix_new(rows, cols). The block keeps
// its leading elements as a flat sequence (after a change of cols an element
// is no longer at its old (i, j)); row pointers are re-derived. The returned
// matrix may have moved. On failure std::bad_alloc is thrown and m is still
// valid and unchanged.
Matrix matrix_resize(Matrix m, int rows, int cols);

// n ints (the pivot record of the LU solver), uninitialised, and n points, all
// at (0, 0). Sizes and failures as vector_new; release with the matching free
// (null is allowed).
int* int_vector_new(int n);
void int_vector_free(int* v);
Point* point_vector_new(int n);
void point_vector_free(Point* v);

// Owners for staging new arrays: a record that must change all its arrays or
// none allocates every new one into an owner first, and takes them over only
// when all have been had.
struct VectorFree {
    void operator()(double* v) const noexcept { vector_free(v); }
};
struct MatrixFree {
    void operator()(double** m) const noexcept { matrix_free(m); }
};
struct IntVectorFree {
    void operator()(int* v) const noexcept { int_vector_free(v); }
};
struct PointVectorFree {
    void operator()(Point* v) const noexcept { point_vector_free(v); }
};
using OwnedVector = std::unique_ptr<double[], VectorFree>;
using OwnedMatrix = std::unique_ptr<double*[], MatrixFree>;
using OwnedIntVector = std::unique_ptr<int[], IntVectorFree>;
using OwnedPointVector = std::unique_ptr<Point[], PointVectorFree>;

// Replaces *field by the staged array, releasing the old one. Never throws.
template <class T, class Free>
void take_over(T*& field, std::unique_ptr<T[], Free>& staged) noexcept {
    Free{}(field);
    field = staged.release();
}

// For tests of what happens when memory runs out: after `successes` more
// allocations by the functions here, every further one throws std::bad_alloc,
// as a refusal of the heap would. A negative count (the default) never fails.
void fail_allocations_after(int successes) noexcept;
