// SPDX-License-Identifier: GPL-3.0-or-later
// The classical fourth-order Runge-Kutta step with a fixed step size.
#include "numeric/rk4.h"

#include <memory>

#include "numeric/fp_error.h"

namespace {

struct VectorDeleter {
    void operator()(double* v) const noexcept { vector_free(v); }
};
using ScratchVector = std::unique_ptr<double[], VectorDeleter>;

}  // namespace

// One step of dy/dt = f(t, y) from (t, y) to t + h:
//
//   k1 = h f(t, y)
//   k2 = h f(t + h/2, y + k1/2)
//   k3 = h f(t + h/2, y + k2/2)
//   out = y + (k1 + 2 k2 + 2 k3 + h f(t + h, y + k3)) / 6
//
// Reads y (n doubles) and the system through dvdt only; writes out (n
// doubles, not aliasing y) and nothing else. Owns five scratch vectors of n
// doubles, allocated in the order k1, k2, k3, ytmp, f and released in the same
// order; the same f receives all four evaluations. Each k and each trial state
// ytmp is rounded to double before use, and so are the times t + h/2 and
// t + h. The last combination is summed left to right in long double, scaled
// by 1/6 held in long double, and rounded once into out. n, h and the pointers
// are not checked.
//
// dvdt is trusted to check its own floating-point faults, which also catches
// a fault in the ytmp it was given. A throw from dvdt or from an allocation
// leaves out untouched and frees the scratch vectors already allocated. A
// fault of the final combination is raised after out has been written.
void rk4_step(void* system, double h, int n, DvdtFunction dvdt, double t, const double* y,
              double* out) {
    ScratchVector k1(vector_new(n));
    ScratchVector k2(vector_new(n));
    ScratchVector k3(vector_new(n));
    ScratchVector ytmp(vector_new(n));
    ScratchVector f(vector_new(n));

    const double t_half = t + 0.5 * h;
    const double t_full = t + h;

    dvdt(system, t, y, f.get());
    for (int i = 0; i < n; ++i) {
        k1[i] = h * f[i];
        ytmp[i] = 0.5 * k1[i] + y[i];
    }

    dvdt(system, t_half, ytmp.get(), f.get());
    for (int i = 0; i < n; ++i) {
        k2[i] = h * f[i];
        ytmp[i] = 0.5 * k2[i] + y[i];
    }

    dvdt(system, t_half, ytmp.get(), f.get());
    for (int i = 0; i < n; ++i) {
        k3[i] = h * f[i];
        ytmp[i] = y[i] + k3[i];
    }

    dvdt(system, t_full, ytmp.get(), f.get());
    constexpr long double kSixth = 1.0L / 6.0L;
    for (int i = 0; i < n; ++i) {
        const long double sum = 2.0L * k2[i] + static_cast<long double>(k1[i]) + 2.0L * k3[i] +
                                static_cast<long double>(h) * f[i];
        out[i] = static_cast<double>(sum * kSixth + y[i]);
    }

    k1.reset();
    k2.reset();
    k3.reset();
    ytmp.reset();
    f.reset();

    check_fp_errors();
}
