// SPDX-License-Identifier: GPL-3.0-or-later
// What the runs without the window share (ondivar-run and the Python
// module): how many page steps a duration takes, so that a duration means
// the same run to both, and the words that name a failed step and a stopped
// twin.
#pragma once

#include "simulation/twin.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

// A duration that cannot be run: its kind, and for TooManySteps the most
// steps the record's count has room for. what() is the message the faces
// show (it names the duration as ondivar-run's --duration).
class PageStepsError : public std::invalid_argument {
public:
    enum class Kind { BadDuration, NoStep, TooManySteps };

    PageStepsError(Kind kind, long long room);

    Kind kind() const noexcept { return kind_; }
    long long room() const noexcept { return room_; }

private:
    Kind kind_;
    long long room_;
};

// The number of page steps a run of `duration` takes: round(duration /
// step), halves away from zero, computed in doubles; 0 for a duration of 0.
// The run then ends at the page time t0 + (count + steps) x step, the one
// nearest to start + duration. Throws PageStepsError for a duration that is
// negative or not finite (BadDuration), a step that is not positive while
// the duration is (NoStep), or more steps than the record's count can take
// (count + steps above INT_MAX: TooManySteps).
long long page_steps(double duration, double step, int count);

// The message of a page step that failed with a fault (a FloatingPointError
// or an IntegrationError, whose what() is `fault`) in the step that started
// at time t, as the window's box and ondivar-run show it: the fault's own
// message, then "時刻 <t> からの刻みで止まりました", and when the fixed step
// was in use (fixed_step), that a smaller step or an adaptive integrator
// carries the motion on. t in its shortest round-trip form.
std::string failed_step_message(double t, std::string_view fault, bool fixed_step);

// Why a twin stopped, for the page's box and ondivar-run's message:
// "双子は時刻 <t> からの刻みで止まりました: <why>"; empty while it runs.
std::string twin_stop_message(const TwinStop& stop);

}  // namespace sim
