// SPDX-License-Identifier: GPL-3.0-or-later
// The eigenvalues and eigenvectors of a real symmetric tridiagonal matrix.
//
// T has the diagonal a_0..a_{n-1} and the off-diagonal b_0..b_{n-2}
// (T_{i,i+1} = T_{i+1,i} = b_i). An off-diagonal entry that is negligible
// beside its two diagonal neighbours, |b_i| <= eps sqrt(|a_i| |a_{i+1}|)
// (eps the epsilon of a double), is taken as zero: T splits into unreduced
// blocks, each solved on its own. That moves no eigenvalue by more than
// about eps |T|.
//
// Eigenvalues. The Sturm count nu(x) of a block, the number of its
// eigenvalues below x, is the number of negative pivots q_i of T - x,
//   q_0 = a_0 - x,   q_i = a_i - x - b_{i-1}^2 / q_{i-1},
// and their product is the characteristic polynomial p(x) = det(T - x).
// Bisection on nu isolates every eigenvalue in an interval of its own;
// Laguerre's iteration on p then converges to it from inside the interval:
// with m the size of the block,
//   G = p'/p = sum q_i'/q_i,   H = G^2 - p''/p = sum (q_i'/q_i)^2 - q_i''/q_i,
//   x <- x - m / (G -+ sqrt((m - 1)(m H - G^2))),
// the minus sign to move up, the plus sign to move down. All the roots of p
// being real, an iterate never passes the nearest root on its side and
// converges to it cubically; nu at every iterate keeps the interval, and a
// step that would leave it bisects instead. The derivatives follow the
// pivots' recurrence,
//   q_i' = -1 + b_{i-1}^2 q_{i-1}' / q_{i-1}^2,
//   q_i'' = b_{i-1}^2 (q_{i-1}'' / q_{i-1}^2 - 2 q_{i-1}'^2 / q_{i-1}^3),
// so one evaluation is O(m), and a few evaluations find an eigenvalue: O(n^2)
// in all. Eight shifts go through the recurrence side by side, as vectors
// whose divisions overlap, and the eigenvalues are found in groups of 64 at once on
// the machine's cores (parallel_for); each value is computed the same way
// whatever the number of cores. A pivot smaller than 1e-60 of the block's
// size is taken as that size, negative, as bisection codes do.
//
// Eigenvectors. For an eigenvalue l of a block [s, e), the pivots of T - l
// from the top (D+_i, the q_i above) and from the bottom,
//   D-_{e-1} = a_{e-1} - l,   D-_i = a_i - l - b_i^2 / D-_{i+1},
// meet at the index r where gamma_r = D+_r + D-_r - (a_r - l) is least in
// magnitude, and
//   z_r = 1,   z_i = -b_i z_{i+1} / D+_i (i < r),   z_{i+1} = -b_i z_i / D-_{i+1} (i >= r)
// solves (T - l) z = gamma_r e_r: the eigenvector, to the accuracy with which
// l is set apart from the block's other eigenvalues. O(m). Eigenvalues of one
// block closer together than the counts can tell apart (about eps |T|) are
// given the same value and the same vector.
#pragma once

#include <vector>

class SymmetricTridiagonal {
public:
    // Copies T (n >= 0; a: n entries, b: n - 1) and finds its eigenvalues.
    // Throws std::bad_alloc when the heap refuses, and FloatingPointError:
    // first for a fault flag already raised (check_fp_errors, so that a
    // fault in working out the entries is reported as that fault), then for
    // an entry that is not finite (invalid operation), and for eigenvalues
    // past the range of a double (overflow).
    SymmetricTridiagonal(int n, const double* a, const double* b);

    // The largest eigenvalue of T alone (of n >= 1; 0 for n = 0), in a few
    // O(n) evaluations on the calling thread. Throws as the constructor does.
    static double largest_eigenvalue(int n, const double* a, const double* b);

    int size() const noexcept { return n_; }

    // The n eigenvalues in ascending order.
    const std::vector<double>& eigenvalues() const noexcept { return values_; }

    // The eigenvector of eigenvalue k (0 <= k < n, in the order above), of
    // unit length, into z (n entries, zero outside the eigenvalue's block).
    // Its sign is the one the twisted factorisation gives. Throws
    // std::bad_alloc.
    void eigenvector(int k, double* z) const;

private:
    struct Block {
        int start;      // first row
        int size;
        double scale;   // a power of 2: the block is scale times the scaled one
    };

    // Copies, splits and scales T, finding nothing yet.
    SymmetricTridiagonal(int n, const double* a, const double* b, bool);
    void solve_all();

    int n_;
    std::vector<double> a_;   // scaled diagonal, block by block
    std::vector<double> b_;   // scaled off-diagonal (0 at every split)
    std::vector<double> b2_;  // its squares
    std::vector<Block> blocks_;
    std::vector<double> values_;
    std::vector<int> block_of_;  // the block of each eigenvalue, in the order of values_
};
