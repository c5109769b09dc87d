// SPDX-License-Identifier: GPL-3.0-or-later
// The classical fourth-order Runge-Kutta step with a fixed step size.
#pragma once

#include "numeric/arrays.h"

// Advances y at time t by one step h of dy/dt = dvdt(system, t, y) and writes
// the result to out; y is not changed. out must not alias y.
//
//   k1 = h f(t, y)          k2 = h f(t + h/2, y + k1/2)
//   k3 = h f(t + h/2, y + k2/2)          out = y + (k1 + 2 k2 + 2 k3 + k4) / 6
//
// with k4 = h f(t + h, y + k3). The final combination is formed in extended
// precision and rounded once into out. An error thrown by dvdt, or a
// floating-point fault of the step's own arithmetic, propagates; out is
// written only in the final combination, so a failed evaluation leaves it
// untouched (a fault of the combination itself is raised after out is
// written), and the five scratch vectors are released on every path.
void rk4_step(void* system, double h, int n, DvdtFunction dvdt, double t, const double* y,
              double* out);
