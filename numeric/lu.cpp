// Dense linear solver: Crout's LU decomposition with implicit (row-scaled)
// partial pivoting, then forward and back substitution.
#include "numeric/lu.h"

#include <cmath>
#include <memory>

#include "numeric/fp_error.h"

namespace {

struct VectorDeleter {
    void operator()(double* v) const noexcept { vector_free(v); }
};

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
void lu_decompose(Matrix a, int n, int* index, double* parity) {
    std::unique_ptr<double[], VectorDeleter> s(vector_new(n));
    *parity = 1.0;

    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            const double v = std::fabs(a[i][j]);
            if (v > big) {
                big = v;
            }
        }
        s[i] = 1.0 / big;
    }
    check_fp_errors();

    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) {
                sum = sum - a[i][k] * a[k][j];
            }
            a[i][j] = sum;
        }

        double big = 0.0;
        int imax = j;  // kept only if every candidate is NaN
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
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
            for (int k = 0; k < n; ++k) {
                const double dum = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = dum;
            }
            *parity = -*parity;
            s[imax] = s[j];
        }
        index[j] = imax;

        if (j != n - 1) {
            const double dum = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) {
                a[i][j] = a[i][j] * dum;
            }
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
// allocates nothing, checks nothing. A fault anywhere in the solve, such as
// the division by a zero diagonal entry of U, is raised after b is written.
void lu_solve(Matrix a, int n, const int* index, double* b) {
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (first != -1) {
            for (int j = first; j < i; ++j) {
                sum = sum - a[i][j] * b[j];
            }
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }

    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) {
            sum = sum - a[i][j] * b[j];
        }
        b[i] = sum / a[i][i];
    }
    check_fp_errors();
}
