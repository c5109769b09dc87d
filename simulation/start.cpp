// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/start.h"

#include "numeric/fp_error.h"

#include <stdexcept>

namespace sim {

// Turns numbers into a start: a normal mode's shape scaled and added to the rest angles, or given
// angles and rates written into a record as both its initial and its current state.
std::vector<double> mode_angles(const NormalModes& modes, int k, double amplitude) {
    const std::vector<double> shape = modes.shape(k);
    std::vector<double> angles = modes.rest().angles;
    clear_fp_errors();
    for (std::size_t i = 0; i < angles.size(); ++i) angles[i] += amplitude * shape[i];
    check_fp_errors();
    return angles;
}

void start_at(RecordView record, const std::vector<double>& angles, const std::vector<double>& rates) {
    const int n = record.pendulums();
    if (static_cast<int>(angles.size()) != n || static_cast<int>(rates.size()) != n)
        throw std::invalid_argument("a start of another number of pendulums");
    std::vector<double> state(static_cast<std::size_t>(2 * n));
    clear_fp_errors();
    // The converted state goes into a local vector first, so an exception here leaves the record's
    // two state vectors untouched.
    record.state_of(record.time(), angles.data(), rates.data(), state.data());
    const Parts p = record.parts();
    vector_copy(2 * n, state.data(), p.initial);
    vector_copy(2 * n, state.data(), p.state);
}

}  // namespace sim
