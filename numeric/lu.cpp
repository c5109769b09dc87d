// Dense linear solver: Crout's LU decomposition with implicit (row-scaled)
// partial pivoting, then forward and back substitution.
#include "numeric/lu.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "numeric/fp_error.h"

namespace {

struct VectorDeleter {
    void operator()(double* v) const noexcept { vector_free(v); }
};

// s_r = s_r - sum_{k=k0}^{k1-1} row_r[k] u[k] for the four rows r starting at
// `rows`, with s_r read from and written back to c[r]. Each sum is formed in
// increasing k, exactly as a row on its own would be; the four chains are
// independent, so they overlap in the pipeline instead of waiting on one
// another's subtractions.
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

// u[i + 1 .. i + 3] = u[i + r] - sum_{k=i}^{i+r-1} row_{i+r}[k] u[k]: the
// triangle inside a block of four rows, once every term below the block has
// been taken. u[i] is final already.
inline void solve_four_triangle(const double* const* a, int i, double* u) {
    const double* r1 = a[i + 1];
    const double* r2 = a[i + 2];
    const double* r3 = a[i + 3];
    const double u0 = u[i];
    const double u1 = u[i + 1] - r1[i] * u0;
    const double u2 = (u[i + 2] - r2[i] * u0) - r2[i + 1] * u1;
    const double u3 = ((u[i + 3] - r3[i] * u0) - r3[i + 1] * u1) - r3[i + 2] * u2;
    u[i + 1] = u1;
    u[i + 2] = u2;
    u[i + 3] = u3;
}

// |x| as its bit pattern: at least that of infinity exactly when x is an
// infinity or a NaN. Integer work only, so it raises no flag of its own, not
// even for a signalling NaN.
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;
inline std::uint64_t magnitude_bits(double x) {
    return std::bit_cast<std::uint64_t>(x) & 0x7fffffffffffffffu;
}
inline bool is_nonfinite(double x) { return magnitude_bits(x) >= kInfinityBits; }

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
// j. Reads and overwrites the n x n entries of a (its row pointers are left
// as they were); writes index[0 .. n-1] and *parity. Owns the scale vector s
// for the call only; an exception releases it too. Nothing is checked:
// singularity shows up as a division by zero, raised at the checkpoint after
// the scale factors (a zero row, before any column is processed) or after the
// division by a pivot (a zero pivot in a column before the last); a zero last
// pivot is only divided by in lu_solve.
//
// How it is made fast without changing a bit of the result:
// - Column j is copied into a contiguous buffer (the second half of the scale
//   vector's block) while it is worked on, so the sums run along two
//   contiguous arrays instead of striding down the column.
// - Rows go four at a time with independent sums. The upper part, where row i
//   needs the entries above it in the same column, goes in blocks of four
//   rows: first the terms k below the block, then the triangle inside it.
//   Every entry still takes its terms one by one in increasing k, and nothing
//   of column j + 1 is touched before column j's checkpoint.
// - A column's checkpoint reads the flags only when one of the column's
//   results is an infinity or a NaN. Every fault leaves one behind: an
//   overflow or a division by zero gives an infinity and an invalid operation
//   a NaN, and a sum, product or comparison chain that has met one never gives
//   a finite value again. The flags are clear when the column starts (the
//   previous checkpoint passed), so a column whose every result is finite
//   would have passed its checkpoint too.
void lu_decompose(Matrix a, int n, int* index, double* parity) {
    // n > INT_MAX / 2 cannot be the order of a matrix in memory; -1 makes
    // vector_new refuse it instead of overflowing.
    std::unique_ptr<double[], VectorDeleter> work(vector_new(n <= INT_MAX / 2 ? 2 * n : -1));
    double* const s = work.get();
    double* const col = s + n;
    *parity = 1.0;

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
    check_fp_errors();

    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            col[i] = a[i][j];
        }

        // Upper part, rows 0 .. j-1: row i takes col[k] of the rows k < i.
        int i = 0;
        for (; i + 4 <= j; i += 4) {
            subtract_four_dots(a + i, col, 0, i, col + i);
            solve_four_triangle(a, i, col);
        }
        for (; i < j; ++i) {
            col[i] = subtract_dot(a[i], col, 0, i, col[i]);
        }
        // Rows j .. n-1 all take the terms k < j and are independent.
        for (; i + 4 <= n; i += 4) {
            subtract_four_dots(a + i, col, 0, j, col + i);
        }
        for (; i < n; ++i) {
            col[i] = subtract_dot(a[i], col, 0, j, col[i]);
        }

        // The pivot: the last row of largest s[i] |sum|, chosen without a
        // branch on the data.
        double big = 0.0;
        int imax = j;  // kept only if every candidate is NaN
        for (i = j; i < n; ++i) {
            const double dum = s[i] * std::fabs(col[i]);
            const bool better = dum >= big;
            big = better ? dum : big;
            imax = better ? i : imax;
        }

        // The rows' other entries are exchanged in the matrix, column j's in
        // the buffer (the matrix still holds its old entries there, which
        // the copy below overwrites).
        if (imax != j) {
            double* rj = a[j];
            double* rmax = a[imax];
            for (int k = 0; k < n; ++k) {
                const double dum = rmax[k];
                rmax[k] = rj[k];
                rj[k] = dum;
            }
            const double dum = col[imax];
            col[imax] = col[j];
            col[j] = dum;
            *parity = -*parity;
            s[imax] = s[j];
        }
        index[j] = imax;

        // With every sum finite, s[i] |sum| can only overflow, and an
        // overflow would have become the largest. A non-finite sum below the
        // pivot stays non-finite when scaled.
        bool nonfinite = is_nonfinite(big);
        if (j != n - 1) {
            const double dum = 1.0 / col[j];
            nonfinite = nonfinite || is_nonfinite(dum);
            for (i = j + 1; i < n; ++i) {
                col[i] = col[i] * dum;
            }
        }
        std::uint64_t largest = 0;
        for (i = 0; i < n; ++i) {
            a[i][j] = col[i];
            largest = std::max(largest, magnitude_bits(col[i]));
        }
        if (j != n - 1 && (nonfinite || largest >= kInfinityBits)) {
            check_fp_errors();
        }
    }
}

// Solves M x = b from the factors of lu_decompose, overwriting b with x:
//
//   forward:  y[i] = b[p(i)] - sum_{j<i} L[i][j] y[j]   (rows unscrambled
//             through index as they are met)
//   back:     x[i] = (y[i] - sum_{j>i} U[i][j] x[j]) / U[i][i]
//
// The forward sums start at the first non-zero y, so leading zeros of the
// permuted right-hand side cost no multiplications. Reads a and index (as
// left by lu_decompose for the same n), reads and writes b[0 .. n-1],
// allocates nothing. A fault anywhere in the solve, such as the division by
// a zero diagonal entry of U, is raised after b is written.
//
// The forward pass goes in blocks of four rows once the first non-zero is
// met: the four exchanges in order (row i's never touches b[i'] for i' < i),
// then the terms below the block for the four rows at once, then the
// triangle inside it; each y[i] takes its terms in increasing j as one row at
// a time would. The back substitution stays one row at a time: row i's sum
// starts with the x just found, so its terms cannot overlap another row's
// without reordering them.
void lu_solve(Matrix a, int n, const int* index, double* b) {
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
        b[i] = y[0];
        b[i + 1] = y[1];
        b[i + 2] = y[2];
        b[i + 3] = y[3];
        solve_four_triangle(a, i, b);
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
    check_fp_errors();
}
