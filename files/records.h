// SPDX-License-Identifier: GPL-3.0-or-later
// Setups to and from the records of any system.
//
// capture reads a record (its parameters, initial and current state, clock
// and form) and the page's settings into a Setup; apply writes a Setup into
// a record of its system. Both go through the system's fields in the
// registry. Neither reads nor writes the drawn positions, the drag target or
// the work areas, and apply brings the record's caches up to date
// (System::refresh).
//
// apply is all or nothing: it checks the setup first (validate_setup, a
// SetupError on a fault), then on the systems of a chosen number gives the
// record its pendulums (System::set_number), which either succeeds or throws
// std::bad_alloc with the record as it was. Nothing after that can fail.
// The page's settings (integrator, tolerance, wait, scale) are the caller's
// to install from setup.settings. A setup of another system is a mistake of
// the caller: std::invalid_argument, the record untouched.
#pragma once

#include "files/setup.h"
#include "simulation/registry.h"

#include <type_traits>

namespace files {

Setup capture(sim::RecordView record, const PageSettings& settings);
void apply(const Setup& setup, sim::RecordView record);

// The same for a record of the models' own types (DPSystem, ...).
template <class S>
concept ModelRecord = !std::is_base_of_v<sim::RecordView, S>;

template <ModelRecord S>
Setup capture(const S& s, const PageSettings& settings) {
    return capture(sim::RecordView(sim::system_of<S>(), const_cast<S*>(&s)), settings);
}
template <ModelRecord S>
void apply(const Setup& setup, S& s) {
    apply(setup, sim::RecordView(sim::system_of<S>(), &s));
}

// The page as the window starts it: the record's defaults, the number of
// pendulums the number edit starts with, the Lagrange form, the state at
// Reset (the initial one at time 0), wait 10, scale 1, rk4.
Setup default_setup(const sim::System& system);

}  // namespace files
