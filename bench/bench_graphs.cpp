// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the views: a sample appended to a page's history, and a graph
// window's plot repainted with its history full. Run by the program whose
// main() bench_pages.cpp holds (the application exists before any case).
//
// Names:
//   history_append/<dimension>/<capacity>
//                                one take() of a Step sample into a full
//                                ring in memory (the oldest overwritten, no
//                                spill file), dimension 2N = 4 (the double
//                                pendulum) and 200 (N = 100), rings of 10^3
//                                and 10^6 samples (the latter capped by the
//                                memory bound at N = 100): the same time
//                                whatever the ring's size;
//   graph_repaint_time/<points>  the time plot (angle, rate, energy and its
//                                drift over <points> samples each) repainted
//                                offscreen at 860 x 640, its time axis moved
//                                by a hair every time so that each repaint
//                                decimates the curves afresh; 10^4, 10^6 and
//                                10^7 samples (10^7 of the double pendulum
//                                spill 222 MB into the cache folder);
//   graph_repaint_phase/<points> the phase portrait repainted (its density
//                                image drawn) over <points> samples;
//   graph_repaint_poincare/<points>  the section with <points> strobe
//                                points (10^6 the strobe list's bound);
//   graph_refresh_time/<points>  one refresh of the timer after 30 new
//                                samples: following the data (rescale) and
//                                replotting into its buffers, the curves
//                                decimated afresh.
// Targets, as ratios within one run: each repaint and the refresh at 10^6
// at most twice its time at 10^4, the time plot's repaint at 10^7 at most
// three times.
#include <benchmark/benchmark.h>

#include "views/graph_window.h"
#include "views/history.h"

#include <qcustomplot.h>

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// A double pendulum's kind of motion, cheaply: two angles drifting and
// swinging at incommensurate rates, the rotations of each rate turned on by
// one step at a time (no sine to compute: the setup of 10^7 samples is a
// matter of a second, even under the sanitizers).
class Motion {
public:
    explicit Motion(double step) {
        for (std::size_t i = 0; i < kRates; ++i) {
            turn_[i] = {std::cos(kRate[i] * step), std::sin(kRate[i] * step)};
            at_[i] = {std::cos(kPhase[i]), std::sin(kPhase[i])};
        }
    }
    // The state at the current step into y (4 entries) and its energy; then
    // on to the next step.
    double next(double t, double* y) {
        y[0] = 0.8 * at_[0].s + 0.02 * t;
        y[1] = 2.5 * at_[1].s + 0.3 * at_[2].s;
        y[2] = 1.04 * at_[0].c + 0.02;
        y[3] = 1.75 * at_[1].c + 0.93 * at_[2].c;
        const double energy = -29.4 + 1e-6 * at_[3].s;
        for (std::size_t i = 0; i < kRates; ++i) {
            const Turn a = at_[i];
            at_[i] = {a.c * turn_[i].c - a.s * turn_[i].s, a.s * turn_[i].c + a.c * turn_[i].s};
        }
        return energy;
    }

private:
    struct Turn {
        double c, s;
    };
    static constexpr std::size_t kRates = 4;
    static constexpr double kRate[kRates] = {1.3, 0.7, 3.1, 1.0};
    static constexpr double kPhase[kRates] = {0.0, 1.0, 0.0, 0.0};
    Turn turn_[kRates];
    Turn at_[kRates];
};

class Source : public views::GraphSource {
public:
    QString page_title() const override { return QStringLiteral("Double Pendulum"); }
    int pendulums() const override { return 2; }
    bool has_selector() const override { return false; }
    double x_frequency() const override { return 1.0; }
    double y_frequency() const override { return 20.0; }
    double torque_frequency(int) const override { return 0.5; }
    views::History& history() override { return samples; }
    void report_error(const QString&) const override {}
    views::History samples;
};

// Samples number from to from + points - 1 of the motion (which is at from).
void fill(views::History& h, Motion& motion, std::int64_t points, std::int64_t from = 0) {
    double y[4];
    page::Sample s;
    s.state = std::span<const double>(y, 4);
    s.rest_energy = -29.42;
    for (std::int64_t k = from; k < from + points; ++k) {
        s.kind = k == 0 ? page::Sample::Kind::Restart : page::Sample::Kind::Step;
        s.t = 0.01 * static_cast<double>(k);
        s.energy = motion.next(s.t, y);
        h.take(s);
    }
}

void fill(views::History& h, std::int64_t points) {
    Motion motion(0.01);
    fill(h, motion, points);
}

void history_append(benchmark::State& state) {
    const auto dimension = static_cast<std::size_t>(state.range(0));
    views::History h(static_cast<std::size_t>(state.range(1)), views::History::kDefaultBudget,
                     views::History::kDefaultStrobeCapacity, views::History::kDefaultStrobeBudget, 0);
    std::vector<double> y(dimension, 0.5);
    page::Sample s;
    s.state = y;
    s.kind = page::Sample::Kind::Restart;
    h.take(s);
    s.kind = page::Sample::Kind::Step;
    // Full before timing: every take() overwrites the oldest.
    for (std::size_t k = 0; k < h.capacity(); ++k) h.take(s);
    for (auto _ : state) {
        s.t += 0.01;
        h.take(s);
        benchmark::DoNotOptimize(h.changes());
    }
    state.counters["capacity"] = static_cast<double>(h.capacity());
    state.counters["bytes_per_sample"] = static_cast<double>(views::History::bytes_per_sample(static_cast<int>(dimension)));
}
BENCHMARK(history_append)->Args({4, 1'000})->Args({4, 1'000'000})->Args({200, 1'000})->Args({200, 1'000'000});

// The window shown at 860 x 640 with the plot in front, fitted to its data.
void open_window(views::GraphWindow& window, views::GraphWindow::Plot which) {
    window.resize(860, 640);
    window.show_plot(which);
    window.show();
    QCoreApplication::processEvents();
    window.fit(which);
    window.plot(which)->replot(QCustomPlot::rpImmediateRefresh);
}

void graph_repaint_time(benchmark::State& state) {
    Source source;
    fill(source.samples, state.range(0));
    views::GraphWindow window(source);
    open_window(window, views::GraphWindow::Plot::Time);
    QCustomPlot* plot = window.plot(views::GraphWindow::Plot::Time);
    QCPAxis* t = window.time_graph(views::GraphWindow::Curve::Angle)->keyAxis();
    const QCPRange range = t->range();
    bool shifted = false;
    for (auto _ : state) {
        // Another range every time: the curves are decimated afresh.
        shifted = !shifted;
        t->setRange(range.lower + (shifted ? 1e-9 : 0.0), range.upper);
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points"] = static_cast<double>(window.time_graph(views::GraphWindow::Curve::Angle)->dataCount());
    state.counters["disk_MB"] = static_cast<double>(source.samples.disk_bytes()) / 1e6;
    window.close();
}
BENCHMARK(graph_repaint_time)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void graph_repaint_phase(benchmark::State& state) {
    Source source;
    fill(source.samples, state.range(0));
    views::GraphWindow window(source);
    open_window(window, views::GraphWindow::Plot::Phase);
    QCustomPlot* plot = window.plot(views::GraphWindow::Plot::Phase);
    for (auto _ : state) plot->replot(QCustomPlot::rpImmediateRefresh);
    window.close();
}
BENCHMARK(graph_repaint_phase)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void graph_repaint_poincare(benchmark::State& state) {
    Source source;
    fill(source.samples, 10);
    source.samples.set_strobe_frequency(source.x_frequency());  // the window's default drive
    double y[4];
    page::Sample s;
    s.kind = page::Sample::Kind::Strobe;
    s.state = std::span<const double>(y, 4);
    Motion motion(0.74);  // a strobe every 2 time units of a motion 0.37 times as fast
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        s.t = 2.0 * static_cast<double>(k);
        motion.next(0.37 * s.t, y);
        source.samples.take(s);
    }
    views::GraphWindow window(source);
    open_window(window, views::GraphWindow::Plot::Poincare);
    QCustomPlot* plot = window.plot(views::GraphWindow::Plot::Poincare);
    for (auto _ : state) plot->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = static_cast<double>(source.samples.strobes());
    window.close();
}
BENCHMARK(graph_repaint_poincare)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void graph_refresh_time(benchmark::State& state) {
    Source source;
    std::int64_t next = state.range(0);
    Motion motion(0.01);
    fill(source.samples, motion, next);
    views::GraphWindow window(source);
    open_window(window, views::GraphWindow::Plot::Time);
    window.refresh();
    for (auto _ : state) {
        fill(source.samples, motion, 30, next);
        next += 30;
        window.refresh();  // follows and replots into the plot's buffers
    }
    window.close();
}
BENCHMARK(graph_refresh_time)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
