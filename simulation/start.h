// SPDX-License-Identifier: GPL-3.0-or-later
// Starts typed as numbers, for the window, ondivar-run and Python alike: a
// pose of angles and rates, and a normal mode of small oscillation at an
// amplitude.
#pragma once

#include "models/modes.h"
#include "simulation/registry.h"

#include <vector>

namespace sim {

// The angles of mode k (from 0) at the amplitude (radians): the rest plus
// the amplitude times the mode's shape, so that the angle that moves most
// is the amplitude away from its rest. std::out_of_range for a k that is
// not a mode.
std::vector<double> mode_angles(const NormalModes& modes, int k, double amplitude);

// The record's initial state and its state become the angles and rates (N
// each) at its current time, in its form (the momenta of those rates in
// Hamilton's); the clock is kept. All or nothing: FloatingPointError with
// the record as it was.
void start_at(RecordView record, const std::vector<double>& angles, const std::vector<double>& rates);

}  // namespace sim
