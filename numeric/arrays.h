// Heap vectors and matrices of doubles, and the derivative-function signature
// shared by every pendulum model.
#pragma once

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

// m resized to rows x cols; m null is matrix_new(rows, cols). The block keeps
// its leading elements as a flat sequence (after a change of cols an element
// is no longer at its old (i, j)); row pointers are re-derived. The returned
// matrix may have moved. On failure std::bad_alloc is thrown and m is still
// valid and unchanged.
Matrix matrix_resize(Matrix m, int rows, int cols);
