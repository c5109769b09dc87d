// SPDX-License-Identifier: GPL-3.0-or-later
// Setups to and from the six pages' records.
//
// capture reads a record (its parameters, initial and current state, clock
// and form) and the page's settings into a Setup; apply writes a Setup into
// a record of its page. Neither reads nor writes the drawn positions, the
// drag target or the work areas, and apply brings the records' caches
// (tail_mass, mass_diagonal) up to date with the models' own functions.
//
// apply is all or nothing: it checks the setup first (validate_setup, a
// SetupError on a fault), then on the pages of a chosen number gives the
// record its pendulums with *_set_number, which either succeeds or throws
// std::bad_alloc with the record as it was. Nothing after that can fail.
// The page's settings (integrator, tolerance, wait, scale) are the caller's
// to install from setup.settings. A setup of another page is a mistake of the
// caller: std::invalid_argument, the record untouched.
#pragma once

#include <type_traits>

#include "files/setup.h"
#include "models/dp_model.h"
#include "models/drp_model.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/parallel_model.h"

namespace files {

// The number of pendulums of a record: 2 and 4 on the pages of a fixed
// number, the record's number elsewhere.
template <class S>
int pendulums_of(const S& s) {
    if constexpr (std::is_same_v<S, DPSystem> || std::is_same_v<S, DRPSystem>)
        return 2;
    else if constexpr (std::is_same_v<S, SQRPSystem>)
        return 4;
    else
        return s.number;
}


Setup capture(const DPSystem& s, const PageSettings& settings);
Setup capture(const DRPSystem& s, const PageSettings& settings);
Setup capture(const SQRPSystem& s, const PageSettings& settings);
Setup capture(const SMRPSystem& s, const PageSettings& settings);
Setup capture(const CMPSystem& s, const PageSettings& settings);
Setup capture(const CMRPSystem& s, const PageSettings& settings);

void apply(const Setup& setup, DPSystem& s);
void apply(const Setup& setup, DRPSystem& s);
void apply(const Setup& setup, SQRPSystem& s);
void apply(const Setup& setup, SMRPSystem& s);
void apply(const Setup& setup, CMPSystem& s);
void apply(const Setup& setup, CMRPSystem& s);

// The page as the window starts it: the record's defaults, the number of
// pendulums the number edit starts with (10, 6, 6), the Lagrange form, the
// state at Reset (the initial one at time 0), wait 10, scale 1, rk4.
Setup default_setup(PageKind page);

// The number of pendulums each page starts with.
int default_number(PageKind page);

}  // namespace files
