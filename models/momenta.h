// SPDX-License-Identifier: GPL-3.0-or-later
// The canonical momenta of Hamilton's form from the angles and their rates,
// p = dT/dw: what a start typed as angles and rates is in the Hamilton form.
//
// T is the kinetic energy in the frame of the equations, the pivot's velocity
// at t included, so p = M(th) w + B(th, v): the mass matrix's share and the
// pivot's. Each system's Hamilton functions recover w = M^-1 (p - B) from
// these p. With the pivot still and the rates zero the momenta are zero.
//
// Each function reads the record's parameters and the pivot's shaking at t,
// th and w (N entries each), and writes p (N entries, which may alias w)
// only when everything computed is finite; a fault throws FloatingPointError
// with p untouched. The chains and the parallel pages use N doubles of
// scratch of their own (std::bad_alloc when the heap refuses).
#pragma once

struct DPSystem;
struct DRPSystem;
struct ParallelModel;
struct CMPSystem;
struct CMRPSystem;

void dp_momenta(const DPSystem* s, double t, const double* th, const double* w, double* p);
void drp_momenta(const DRPSystem* s, double t, const double* th, const double* w, double* p);
void parallel_momenta(const ParallelModel* s, double t, const double* th, const double* w, double* p);
void cmp_momenta(const CMPSystem* s, double t, const double* th, const double* w, double* p);
void cmrp_momenta(const CMRPSystem* s, double t, const double* th, const double* w, double* p);
