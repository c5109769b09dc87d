// SPDX-License-Identifier: GPL-3.0-or-later
// Dense linear solver: Crout's LU decomposition with implicit (row-scaled)
// partial pivoting, then forward and back substitution.
#pragma once

#include "numeric/arrays.h"

// Factorises the n x n matrix a in place: on and above the diagonal the upper
// factor U, below it the multipliers of the unit lower factor L, of the
// row-permuted matrix. index[j] receives the row exchanged with row j when
// column j was processed; *parity ends +1.0 or -1.0 after an even or odd
// number of exchanges. Rows are exchanged by content, so the row pointers stay
// as they were. Among rows of equal scaled magnitude the last one becomes the
// pivot. Singularity is not tested: a zero row (before any column is touched)
// or a zero pivot in a column before the last divides by zero, which raises
// the division-by-zero FloatingPointError; a zero last pivot is only divided
// by in lu_solve.
void lu_decompose(Matrix a, int n, int* index, double* parity);

// Solves a x = b with a and index from lu_decompose; b is overwritten by x.
// Leading zeros of the permuted right-hand side are skipped in the forward
// pass. A zero diagonal entry of U raises the division-by-zero error.
void lu_solve(Matrix a, int n, const int* index, double* b);
