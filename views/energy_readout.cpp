// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/energy_readout.h"

#include "messages/messages.h"
#include "models/modes.h"
#include "shell/platform.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal as values, or both missing.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

QString shown(double v, char format, int precision) {
    return std::isfinite(v) ? QString::number(v, format, precision) : QStringLiteral("—");
}

}  // namespace

EnergyReadout::EnergyReadout() : energy_(kNaN), origin_(kNaN), rest_(kNaN), highest_frequency_(kNaN) {
    wall_.start();
}

// A restart measures the change from its own energy and forgets the clock;
// a break does so only when the energy moved (a new mass, a dragged body),
// so that a commit that leaves the energy alone (a friction, the wait) keeps
// the drift since the start.
void EnergyReadout::take(const page::Sample& sample) {
    switch (sample.kind) {
        case page::Sample::Kind::Restart:
            origin_ = sample.energy;
            clock_.clear();
            break;
        case page::Sample::Kind::Break:
            if (!same(sample.energy, energy_)) origin_ = sample.energy;
            break;
        case page::Sample::Kind::Step:
            if (!std::isfinite(origin_)) origin_ = sample.energy;  // after a gap, from the first value again
            note_clock(sample.t);
            break;
        case page::Sample::Kind::Strobe:
            return;
    }
    energy_ = sample.energy;
    rest_ = sample.rest_energy;
    step_ = sample.step;
    highest_frequency_ = sample.highest_frequency;
}

QString fixed_step_warning(double step, double highest_frequency) {
    if (!std::isfinite(highest_frequency) || !rk4_unstable_near_rest(step, highest_frequency)) return QString();
    // The stable step shown to three digits, rounded down so that it is one.
    const double largest = rk4_largest_stable_step(highest_frequency);
    const double unit = std::pow(10.0, std::floor(std::log10(largest)) - 2.0);
    return QString::fromStdString(msg::render(
        msg::Message(msg::Id::FixedStepUnstable, {QString::number(step, 'g', 6).toStdString(),
                                                  QString::number(std::floor(largest / unit) * unit, 'g', 3).toStdString()})));
}

QString EnergyReadout::stability_warning(bool adaptive) const {
    return adaptive ? QString() : fixed_step_warning(step_, highest_frequency_);
}

page::EnergyDrift EnergyReadout::drift() const { return page::energy_drift(energy_, origin_, rest_); }

// One sample per 10 ms of wall time at the most (a later one in the same
// slot replaces the last), so the clock holds about a hundred samples however
// fast the steps come.
void EnergyReadout::note_clock(double t) {
    const qint64 now = wall_.elapsed();
    if (clock_.size() >= 2 && now - clock_[clock_.size() - 2].first < 10)
        clock_.back() = {now, t};
    else
        clock_.emplace_back(now, t);
    while (clock_.size() > 2 && now - clock_[1].first >= 1000) clock_.pop_front();
}

double EnergyReadout::real_time_ratio() const {
    if (clock_.size() < 2) return 0.0;
    const qint64 wall = clock_.back().first - clock_.front().first;
    if (wall <= 0) return 0.0;
    return (clock_.back().second - clock_.front().second) / (static_cast<double>(wall) / 1000.0);
}

// The drift is page::energy_drift's: against the energy the motion started
// with above the hanging rest, or the plain change when that is not known or
// the run started at rest; each is named for what it is.
void EnergyReadout::draw_over(Canvas& canvas, const page::Drawing& drawing) {
    const page::EnergyDrift drift = this->drift();
    QString integrator =
        QString::fromUtf8(drawing.integrator.data(), static_cast<qsizetype>(drawing.integrator.size()));
    if (drawing.adaptive)
        integrator += drawing.substeps == 1 ? QStringLiteral(": 1 substep in the last step")
                                            : QStringLiteral(": %1 substeps in the last step").arg(drawing.substeps);
    QStringList lines{
        QStringLiteral("t = %1   E = %2   real time ×%3")
            .arg(QString::number(drawing.t, 'f', 2), shown(energy_, 'g', 8), QString::number(real_time_ratio(), 'f', 2)),
        (drift.relative ? QStringLiteral("drift above rest ΔE/(E₀ − E_rest) = %1")
                        : QStringLiteral("change ΔE = E − E₀ = %1"))
            .arg(shown(drift.value, 'e', 2)),
        integrator};
    if (const QString warning = stability_warning(drawing.adaptive); !warning.isEmpty()) lines << warning;
    text_ = lines.join(u'\n');
    canvas.textBox(2, 2, lines);
}
