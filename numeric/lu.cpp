// SPDX-License-Identifier: GPL-3.0-or-later
// Dense linear solver: Crout's LU decomposition with implicit (row-scaled)
// partial pivoting, then forward and back substitution.
//
// Every sum is formed term by term in the order given above lu_decompose and
// lu_solve, and the fault checkpoints are where those comments put them; the
// code only schedules that work differently (unrolled for small orders, in
// transposed storage for larger ones), so its results, faults included, are
// those of the plain loops bit for bit.
#include "numeric/lu.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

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

// --- Small orders: the plain loops, unrolled for a fixed n -----------------
//
// Column j of Crout's method, for j = 0 .. N-1, with the row scales s already
// set and checked. For a small matrix the loop overhead and the branches are
// most of the cost, so the loops are unrolled completely for each order; the
// operations and their order are those of the plain loops.
//
// The checkpoint after column j reads the flags only when the largest scaled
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
template <int N>
void crout_fixed(Matrix a, double* s, int* index, double* parity) {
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

// --- Larger orders: Crout's method in transposed storage -------------------

// Exchanges a[r][c] and a[c][r] for every r < c, two rows by two columns at a
// time. Moves only, so no flag is raised.
void transpose(Matrix a, int n) {
    for (int r = 0; r + 2 <= n; r += 2) {
        double* p0 = a[r];
        double* p1 = a[r + 1];
        std::swap(p0[r + 1], p1[r]);
        int c = r + 2;
        for (; c + 2 <= n; c += 2) {
            double* q0 = a[c];
            double* q1 = a[c + 1];
            const double x00 = p0[c];
            const double x01 = p0[c + 1];
            const double x10 = p1[c];
            const double x11 = p1[c + 1];
            p0[c] = q0[r];
            p0[c + 1] = q1[r];
            p1[c] = q0[r + 1];
            p1[c + 1] = q1[r + 1];
            q0[r] = x00;
            q0[r + 1] = x10;
            q1[r] = x01;
            q1[r + 1] = x11;
        }
        if (c < n) {
            double* q = a[c];
            std::swap(p0[c], q[r]);
            std::swap(p1[c], q[r + 1]);
        }
    }
}

// With t = a transposed, t[k] is column k of the matrix and t[k][i] its entry
// in row i. Steps k .. k+R-1 of column c:
//
//   c[i] = c[i] - t[m][i] c[m]      for m = k .. k+R-1 and every i > m,
//
// each c[i] taking its terms in increasing m, as the sums of Crout's method
// do. The first R entries are a triangle (c[k+r] is final once the steps
// before it are taken); every entry after them takes all R terms in one pass,
// two entries at a time.
template <int R>
inline void apply_steps(const double* const* t, int k, int n, double* __restrict__ c) {
    const double* col[R];
    double coef[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        col[r] = t[k + r];
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        double x = c[k + r];
#pragma GCC unroll 4
        for (int m = 0; m < r; ++m) {
            x = x - col[m][k + r] * coef[m];
        }
        coef[r] = x;
        c[k + r] = x;
    }
    int i = k + R;
    for (; i + 2 <= n; i += 2) {
        double x0 = c[i];
        double x1 = c[i + 1];
#pragma GCC unroll 4
        for (int m = 0; m < R; ++m) {
            x0 = x0 - col[m][i] * coef[m];
            x1 = x1 - col[m][i + 1] * coef[m];
        }
        c[i] = x0;
        c[i + 1] = x1;
    }
    if (i < n) {
        double x = c[i];
#pragma GCC unroll 4
        for (int m = 0; m < R; ++m) {
            x = x - col[m][i] * coef[m];
        }
        c[i] = x;
    }
}

// Column j of Crout's method, for j = 0 .. n-1, with the row scales s already
// set and checked, on the transposed matrix: column j is the contiguous row
// t[j], and its sums become the steps above, which run along contiguous rows
// instead of striding down columns. The row exchange of column j exchanges
// entries j and imax of every t[r]. The checkpoints are those of crout_fixed;
// when one must read the flags, the matrix is first turned back, so that a
// fault leaves it as the plain loops would.
void crout_transposed(Matrix a, int n, double* s, int* index, double* parity) {
    transpose(a, n);
    for (int j = 0; j < n; ++j) {
        double* const c = a[j];
        int k = 0;
        for (; k + 4 <= j; k += 4) {
            apply_steps<4>(a, k, n, c);
        }
        switch (j - k) {
            case 3:
                apply_steps<3>(a, k, n, c);
                break;
            case 2:
                apply_steps<2>(a, k, n, c);
                break;
            case 1:
                apply_steps<1>(a, k, n, c);
                break;
            default:
                break;
        }

        double big = 0.0;
        int imax = j;  // kept only if every candidate is NaN
        for (int i = j; i < n; ++i) {
            const double dum = s[i] * std::fabs(c[i]);
            const bool better = dum >= big;
            big = better ? dum : big;
            imax = better ? i : imax;
        }

        if (imax != j) {
            for (int r = 0; r < n; ++r) {
                std::swap(a[r][j], a[r][imax]);
            }
            *parity = -*parity;
            s[imax] = s[j];
        }
        index[j] = imax;

        if (j != n - 1) {
            const double dum = 1.0 / c[j];
            std::uint64_t largest = std::max(magnitude_bits(dum), magnitude_bits(big));
            for (int i = j + 1; i < n; ++i) {
                const double l = c[i] * dum;
                c[i] = l;
                largest = std::max(largest, magnitude_bits(l));
            }
            if (largest >= kInfinityBits) {
                transpose(a, n);
                check_fp_errors();
                transpose(a, n);
            }
        }
    }
    transpose(a, n);
}

// --- The substitutions -----------------------------------------------------

// The plain loops of lu_solve, unrolled for a fixed n (see crout_fixed).
template <int N>
void substitute_fixed(Matrix a, const int* index, double* b) {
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

// s_r = s_r - sum_{k=k0}^{k1-1} row_r[k] u[k] for the four rows r starting at
// `rows`, with s_r read from and written back to c[r]. Each sum is formed in
// increasing k, as a row on its own would be; the four chains are
// independent, so they overlap instead of waiting on one another.
inline void subtract_four_dots(const double* const* rows, const double* u, int k0, int k1,
                               double* c) {
    const double* r0 = rows[0];
    const double* r1 = rows[1];
    const double* r2 = rows[2];
    const double* r3 = rows[3];
    double s0 = c[0];
    double s1 = c[1];
    double s2 = c[2];
    double s3 = c[3];
    for (int k = k0; k < k1; ++k) {
        const double uk = u[k];
        s0 = s0 - r0[k] * uk;
        s1 = s1 - r1[k] * uk;
        s2 = s2 - r2[k] * uk;
        s3 = s3 - r3[k] * uk;
    }
    c[0] = s0;
    c[1] = s1;
    c[2] = s2;
    c[3] = s3;
}

// The same for one row: sum - sum_{k=k0}^{k1-1} row[k] u[k].
inline double subtract_dot(const double* row, const double* u, int k0, int k1, double sum) {
    for (int k = k0; k < k1; ++k) {
        sum = sum - row[k] * u[k];
    }
    return sum;
}

// The substitutions for any n. Once the first non-zero is met, the forward
// pass goes in blocks of four rows: the four exchanges in order (row i's
// never touches b[i'] for i' < i), then the terms below the block for the
// four rows at once, then the triangle inside it; each y[i] takes its terms
// in increasing j as one row at a time would. The back substitution stays one
// row at a time: row i's sum starts with the x just found, so its terms
// cannot overlap another row's without reordering them.
void substitute(Matrix a, int n, const int* index, double* b) {
    int i = 0;
    int first = -1;
    for (; i < n && first == -1; ++i) {
        const int p = index[i];
        const double sum = b[p];
        b[p] = b[i];
        if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (; i + 4 <= n; i += 4) {
        double y[4];
        for (int r = 0; r < 4; ++r) {
            const int p = index[i + r];
            y[r] = b[p];
            b[p] = b[i + r];
        }
        subtract_four_dots(a + i, b, first, i, y);
        const double* r1 = a[i + 1];
        const double* r2 = a[i + 2];
        const double* r3 = a[i + 3];
        b[i] = y[0];
        b[i + 1] = y[1] - r1[i] * b[i];
        b[i + 2] = (y[2] - r2[i] * b[i]) - r2[i + 1] * b[i + 1];
        b[i + 3] = ((y[3] - r3[i] * b[i]) - r3[i + 1] * b[i + 1]) - r3[i + 2] * b[i + 2];
    }
    for (; i < n; ++i) {
        const int p = index[i];
        const double sum = b[p];
        b[p] = b[i];
        b[i] = subtract_dot(a[i], b, first, i, sum);
    }

    for (i = n - 1; i >= 0; --i) {
        const double* row = a[i];
        b[i] = subtract_dot(row, b, i + 1, n, b[i]) / row[i];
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
        case 1:
            crout_fixed<1>(a, s.get(), index, parity);
            break;
        case 2:
            crout_fixed<2>(a, s.get(), index, parity);
            break;
        case 3:
            crout_fixed<3>(a, s.get(), index, parity);
            break;
        case 4:
            crout_fixed<4>(a, s.get(), index, parity);
            break;
        case 5:
            crout_fixed<5>(a, s.get(), index, parity);
            break;
        case 6:
            crout_fixed<6>(a, s.get(), index, parity);
            break;
        case 7:
            crout_fixed<7>(a, s.get(), index, parity);
            break;
        case 8:
            crout_fixed<8>(a, s.get(), index, parity);
            break;
        default:
            crout_transposed(a, n, s.get(), index, parity);
            break;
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
        case 1:
            substitute_fixed<1>(a, index, b);
            break;
        case 2:
            substitute_fixed<2>(a, index, b);
            break;
        case 3:
            substitute_fixed<3>(a, index, b);
            break;
        case 4:
            substitute_fixed<4>(a, index, b);
            break;
        case 5:
            substitute_fixed<5>(a, index, b);
            break;
        case 6:
            substitute_fixed<6>(a, index, b);
            break;
        case 7:
            substitute_fixed<7>(a, index, b);
            break;
        case 8:
            substitute_fixed<8>(a, index, b);
            break;
        default:
            substitute(a, n, index, b);
            break;
    }
    check_fp_errors();
}
