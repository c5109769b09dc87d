// SPDX-License-Identifier: GPL-3.0-or-later
// Dense linear solver: Crout's LU decomposition with implicit (row-scaled)
// partial pivoting, then forward and back substitution.
//
// Every sum is formed term by term in the order given above lu_decompose and
// lu_solve, and the fault checkpoints are where those comments put them. The
// loops are written once; for the orders the chains solve densely (1 to 6,
// kCMPDenseLimit and kCMRPDenseLimit in models/) they are
// instantiated with the order fixed, so that the compiler unrolls them. The
// operations and their order are the same, so are the results, faults
// included.
#include "numeric/lu.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "numeric/fp_error.h"

#ifdef __clang__
// The unrolling asked for below is a hint; an optimiser that does not take it
// (clang at -O1 with the sanitizers) need not say so.
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

namespace {

struct VectorDeleter {
    void operator()(double* v) const noexcept { vector_free(v); }
};

// |x| as its bit pattern: at least kInfinityBits exactly when x is an
// infinity or a NaN. Integer work only, so it raises no flag of its own.
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;
inline std::uint64_t magnitude_bits(double x) {
    return std::bit_cast<std::uint64_t>(x) & 0x7fffffffffffffffu;
}

// s[i] = 1 / max_j |a[i][j]| for the n rows; a row of zeros divides by zero.
void row_scales(Matrix a, int n, double* s) {
    for (int i = 0; i < n; ++i) {
        const double* row = a[i];
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            const double v = std::fabs(row[j]);
            if (v > big) {
                big = v;
            }
        }
        s[i] = 1.0 / big;
    }
}

// The order of the loops: a constant for the small orders the chains solve,
// the matrix's n otherwise.
template <int N>
using Fixed = std::integral_constant<int, N>;

// --- Crout's method ---------------------------------------------------------
//
// Column j of Crout's method, for j = 0 .. N-1, with the row scales s already
// set and checked. For a small matrix the loop overhead and the branches are
// most of the cost, so there the loops are unrolled completely.
//// The checkpoint after column j reads the flags only when the largest scaled
// candidate big, the reciprocal dum of the pivot or one of the multipliers is
// an infinity or a NaN. Every fault leaves one of these behind. An overflow or
// a division by zero gives an infinity and an invalid operation a NaN, and a
// chain of sums and products that has met one never gives a finite value
// again. A non-finite entry of U above the pivot enters every sum below it
// (times a finite multiplier it stays non-finite, times zero it is a NaN), so
// every multiplier; a non-finite sum below the pivot makes its multiplier
// non-finite; a non-finite pivot makes big infinite or dum a NaN, unless
// every candidate was a NaN, and then so is every multiplier; the scaled
// candidate s[i] |sum| of a finite sum can only overflow, which makes big
// infinite. The flags are clear when the column starts (the previous
// checkpoint passed), so when all of these are finite the checkpoint would
// have passed too.
template <class Order>
void crout(Matrix a, Order order, double* s, int* index, double* parity) {
    const int N = order;
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
#pragma GCC unroll 16
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
#pragma GCC unroll 16
            for (int k = 0; k < i; ++k) {
                sum = sum - a[i][k] * a[k][j];
            }
            a[i][j] = sum;
        }

        double big = 0.0;
        int imax = j;  // kept only if every candidate is NaN
#pragma GCC unroll 16
        for (int i = j; i < N; ++i) {
            double sum = a[i][j];
#pragma GCC unroll 16
            for (int k = 0; k < j; ++k) {
                sum = sum - a[i][k] * a[k][j];
            }
            a[i][j] = sum;
            const double dum = s[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }

        if (imax != j) {
            double* rj = a[j];
            double* rmax = a[imax];
#pragma GCC unroll 16
            for (int k = 0; k < N; ++k) {
                const double dum = rmax[k];
                rmax[k] = rj[k];
                rj[k] = dum;
            }
            *parity = -*parity;
            s[imax] = s[j];
        }
        index[j] = imax;

        if (j != N - 1) {
            const double dum = 1.0 / a[j][j];
            std::uint64_t largest = std::max(magnitude_bits(dum), magnitude_bits(big));
#pragma GCC unroll 16
            for (int i = j + 1; i < N; ++i) {
                const double l = a[i][j] * dum;
                a[i][j] = l;
                largest = std::max(largest, magnitude_bits(l));
            }
            if (largest >= kInfinityBits) {
                check_fp_errors();
            }
        }
    }
}

// --- The substitutions -----------------------------------------------------

// The loops of lu_solve, unrolled for the small orders (see crout).
template <class Order>
void substitute(Matrix a, Order order, const int* index, double* b) {
    const int N = order;
    int first = -1;
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (first != -1) {
#pragma GCC unroll 16
            for (int j = 0; j < i; ++j) {
                if (j >= first) {
                    sum = sum - a[i][j] * b[j];
                }
            }
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }

#pragma GCC unroll 16
    for (int i = N - 1; i >= 0; --i) {
        double sum = b[i];
#pragma GCC unroll 16
        for (int j = i + 1; j < N; ++j) {
            sum = sum - a[i][j] * b[j];
        }
        b[i] = sum / a[i][i];
    }
}

}  // namespace

// Crout's method on the n x n matrix a, column by column, giving P M = L U
// with L unit lower triangular. Each row i is weighted by s[i] = 1 / max_j
// |a[i][j]|, and in column j the pivot is the row i >= j of largest
// s[i] |a[i][j]| (with >=, so the last of equal rows wins):
//
//   a[i][j] = a[i][j] - sum_{k<i} a[i][k] a[k][j]        for i < j   (U)
//   a[i][j] = a[i][j] - sum_{k<j} a[i][k] a[k][j]        for i >= j
//   a[i][j] = a[i][j] / a[j][j]                          for i > j   (L)
//
// the last line after the pivot row's contents have been exchanged with row
// j, and as a product with dum = 1 / a[j][j]. Every sum is formed term by
// term in increasing k, rounded to double at each step. Reads and overwrites
// the n x n entries of a (its row pointers are left as they were); writes
// index[0 .. n-1] and *parity. Owns the scale vector s for the call only; an
// exception releases it too. Nothing is checked: singularity shows up as a
// division by zero, raised at the checkpoint after the scale factors (a zero
// row, before any column is processed) or after the division by a pivot (a
// zero pivot in a column before the last); a zero last pivot is only divided
// by in lu_solve. A fault raised in the last column is not checked here and
// stays raised for the next check.
void lu_decompose(Matrix a, int n, int* index, double* parity) {
    std::unique_ptr<double[], VectorDeleter> s(vector_new(n));
    *parity = 1.0;
    row_scales(a, n, s.get());
    check_fp_errors();

    switch (n) {
        case 1: return crout(a, Fixed<1>{}, s.get(), index, parity);
        case 2: return crout(a, Fixed<2>{}, s.get(), index, parity);
        case 3: return crout(a, Fixed<3>{}, s.get(), index, parity);
        case 4: return crout(a, Fixed<4>{}, s.get(), index, parity);
        case 5: return crout(a, Fixed<5>{}, s.get(), index, parity);
        case 6: return crout(a, Fixed<6>{}, s.get(), index, parity);
        default: return crout(a, n, s.get(), index, parity);
    }
}

// Solves M x = b from the factors of lu_decompose, overwriting b with x:
//
//   forward:  y[i] = b[p(i)] - sum_{j<i} L[i][j] y[j]   (rows unscrambled
//             through index as they are met)
//   back:     x[i] = (y[i] - sum_{j>i} U[i][j] x[j]) / U[i][i]
//
// each sum formed term by term in increasing j. The forward sums start at the
// first non-zero y, so leading zeros of the permuted right-hand side cost no
// multiplications. Reads a and index (as left by lu_decompose for the same
// n), reads and writes b[0 .. n-1], allocates nothing. A fault anywhere in
// the solve, such as the division by a zero diagonal entry of U, or one left
// raised by the last column of lu_decompose, is raised after b is written.
void lu_solve(Matrix a, int n, const int* index, double* b) {
    switch (n) {
        case 1: substitute(a, Fixed<1>{}, index, b); break;
        case 2: substitute(a, Fixed<2>{}, index, b); break;
        case 3: substitute(a, Fixed<3>{}, index, b); break;
        case 4: substitute(a, Fixed<4>{}, index, b); break;
        case 5: substitute(a, Fixed<5>{}, index, b); break;
        case 6: substitute(a, Fixed<6>{}, index, b); break;
        default: substitute(a, n, index, b); break;
    }
    check_fp_errors();
}
