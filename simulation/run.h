// SPDX-License-Identifier: GPL-3.0-or-later
// What the runs without the window share (ondivar-run and the Python
// module): how many page steps a duration takes, so that a duration means
// the same run to both, and the words that name a failed step and a stopped
// twin.
#pragma once

#include "messages/messages.h"
#include "simulation/twin.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

// A duration that cannot be run: its kind, and for TooManySteps the most
// steps the record's count has room for. Its message names the duration as
// ondivar-run's --duration; message_naming() the same as another face names
// it ("duration" in Python).
class PageStepsError : public msg::BasicError<std::invalid_argument> {
public:
    enum class Kind { BadDuration, NoStep, TooManySteps };

    PageStepsError(Kind kind, long long room);

    static msg::Message message_naming(Kind kind, long long room, const std::string& duration);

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

// The message of a page step that failed with a fault (the message of a
// FloatingPointError or an IntegrationError) in the step that started at
// time t, as the window's box, ondivar-run and Python show it: the fault's
// own message, then on a line of its own msg::Id::StoppedAtStep with t, and
// when the fixed step was in use (fixed_step), on another line that a
// smaller step or an adaptive integrator carries the motion on
// (msg::Id::SmallerStepAdvice). t in its shortest round-trip form.
msg::Message failed_step_message(double t, const msg::Message& fault, bool fixed_step);

// Why a twin stopped, for the page's box and ondivar-run's message:
// msg::Id::TwinStoppedAtStep with the time, then why, rendered in the
// current language; empty while it runs.
std::string twin_stop_message(const TwinStop& stop);

}  // namespace sim
