// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/run.h"

#include "numeric/fp_error.h"
#include "numeric/integrator.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

// The duration as ondivar-run names it.
const char* const kDurationOption = "--duration";

}  // namespace

// Only TooManySteps uses room. The return after the switch serves a value outside the enumeration.
msg::Message PageStepsError::message_naming(Kind kind, long long room, const std::string& duration) {
    switch (kind) {
    case Kind::BadDuration: return msg::Message(msg::Id::DurationNotValid, {duration});
    case Kind::NoStep: return msg::Message(msg::Id::StepNotPositive);
    case Kind::TooManySteps: return msg::Message(msg::Id::DurationTooLong, {duration, std::to_string(room)});
    }
    return msg::Message(msg::Id::StepNotPositive);
}

PageStepsError::PageStepsError(Kind kind, long long room)
    : msg::BasicError<std::invalid_argument>(message_naming(kind, room, kDurationOption)), kind_(kind), room_(room) {}

long long page_steps(double duration, double step, int count) {
    if (!std::isfinite(duration) || duration < 0.0) throw PageStepsError(PageStepsError::Kind::BadDuration, 0);
    // Tested before the step, so a duration of 0 is accepted even with a step of 0.
    if (duration == 0.0) return 0;
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0.0)) throw PageStepsError(PageStepsError::Kind::NoStep, 0);
    // For example, 1.0 / 0.3 is about 3.33 and gives 3 steps; 0.75 / 0.5 is 1.5 and gives 2.
    const double q = std::round(duration / step);
    // Subtracted in doubles, where a negative count cannot overflow an int.
    const double room = static_cast<double>(INT_MAX) - static_cast<double>(count);
    // This also catches a quotient that overflowed to infinity, and it must come before the cast
    // below, which is undefined for a value out of range.
    if (!(q <= room)) throw PageStepsError(PageStepsError::Kind::TooManySteps, static_cast<long long>(room));
    return static_cast<long long>(q);
}

namespace {

std::string time_text(double t) {
    // The shortest form of any double fits in 32 characters. No terminating zero is written, so
    // the string is cut at the end pointer.
    char time[32];
    const auto end = std::to_chars(time, time + sizeof time, t).ptr;
    return std::string(time, end);
}

}  // namespace

msg::Message failed_step_message(double t, const msg::Message& fault, bool fixed_step) {
    msg::Message message = fault;
    message.then(msg::Message(msg::Id::StoppedAtStep, {time_text(t)}), msg::Joint::Line);
    if (fixed_step) message.then(msg::Message(msg::Id::SmallerStepAdvice), msg::Joint::Line);
    return message;
}

std::string twin_stop_message(const TwinStop& stop) {
    using Cause = TwinStop::Cause;
    // The time comes first and the switch appends the cause. For None this message is dropped and
    // the text is empty.
    msg::Message message(msg::Id::TwinStoppedAtStep, {time_text(stop.time)});
    switch (stop.cause) {
        case Cause::None:
            return "";
        case Cause::FloatingPoint:
            // The error is built only for its wording and is not thrown.
            message.then(FloatingPointError(stop.floating_point).message());
            break;
        case Cause::Integration:
            message.then(IntegrationError(stop.integration, stop.time).message());
            break;
        case Cause::NoMemory:
            message.then(msg::Message(msg::Id::NotEnoughMemory));
            break;
        case Cause::Vanished:
            message.then(msg::Message(msg::Id::TwinDifferenceVanished));
            break;
        case Cause::Overflow:
            message.then(msg::Message(msg::Id::TwinDifferenceNotFinite));
            break;
    }
    return msg::render(message);
}

}  // namespace sim
