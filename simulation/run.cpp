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

std::string message(PageStepsError::Kind kind, long long room) {
    switch (kind) {
    case PageStepsError::Kind::BadDuration: return "時間 --duration は 0 以上の有限の数です";
    case PageStepsError::Kind::NoStep: return "刻み幅 step が正ではないので時間を進められません";
    case PageStepsError::Kind::TooManySteps:
        return "時間 --duration が長すぎます: 刻みの数は " + std::to_string(room) + " までです";
    }
    return {};
}

}  // namespace

PageStepsError::PageStepsError(Kind kind, long long room)
    : std::invalid_argument(message(kind, room)), kind_(kind), room_(room) {}

long long page_steps(double duration, double step, int count) {
    if (!std::isfinite(duration) || duration < 0.0) throw PageStepsError(PageStepsError::Kind::BadDuration, 0);
    if (duration == 0.0) return 0;
    if (!(step > 0.0)) throw PageStepsError(PageStepsError::Kind::NoStep, 0);
    const double q = std::round(duration / step);
    const double room = static_cast<double>(INT_MAX) - static_cast<double>(count);
    if (!(q <= room)) throw PageStepsError(PageStepsError::Kind::TooManySteps, static_cast<long long>(room));
    return static_cast<long long>(q);
}

namespace {

std::string time_text(double t) {
    char time[32];
    const auto end = std::to_chars(time, time + sizeof time, t).ptr;
    return std::string(time, end);
}

}  // namespace

std::string failed_step_message(double t, std::string_view fault, bool fixed_step) {
    std::string message = std::string(fault) + "\n時刻 " + time_text(t) + " からの刻みで止まりました";
    if (fixed_step)
        message += "\n刻み幅を小さくするか、適応型の積分法 (Dormand-Prince 5(4) か Fehlberg 7(8)) を選べば先へ進めます";
    return message;
}

std::string twin_stop_message(const TwinStop& stop) {
    using Cause = TwinStop::Cause;
    std::string why;
    switch (stop.cause) {
        case Cause::None:
            return "";
        case Cause::FloatingPoint:
            why = FloatingPointError(stop.floating_point).what();
            break;
        case Cause::Integration:
            why = IntegrationError(stop.integration, stop.time).what();
            break;
        case Cause::NoMemory:
            why = "メモリが足りません";
            break;
        case Cause::Vanished:
            why = "二つの状態の差が丸めで 0 になりました";
            break;
        case Cause::Overflow:
            why = "二つの状態の差が有限の数ではありません";
            break;
    }
    return "双子は時刻 " + time_text(stop.time) + " からの刻みで止まりました: " + why;
}

}  // namespace sim
