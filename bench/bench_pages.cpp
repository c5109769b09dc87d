// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the six pages in the window: one tick's drawing, one whole
// tick (drawing and step), the same with both views on, the repaint of the
// page's image on the screen, and all six pages running together in real
// time. This file also holds the benchmark program's main(), which makes the
// application and the window before any case runs.
//
// Names, <page> being dp, drp, sqrp, smrp, cmp or cmrp at its defaults:
//   draw_<page>        the tick as a redraw: the picture drawn into the
//                      page's 696 x 480 image, no step;
//   tick_<page>        the tick as the page's timer runs it: the drawing,
//                      then one Runge-Kutta step;
//   tick_<page>_views  the same with the energy readout and the trail on;
//   tick_dp_twin       tick_dp with the twin shown (at its default delta and
//                      tau): the twin stepped and drawn beside the figure
//                      (the target is at most 2.2 x tick_dp);
//   repaint_<page>     the image widget painting its picture into the
//                      window, as the message loop does after every tick;
//   tick_<page>_<N>    tick_<page> with N pendulums on the chain pages (N =
//                      1000 and 10000) and the parallel-multiple page
//                      (10000); the chains hang with random angles of up
//                      to 0.01 rad (the rigid chain's hinges on its bodies'
//                      axes) and take a step inside Runge-Kutta's stability
//                      (the counter step_s), as bench_models does;
//   tick_smrp_10000_views  tick_smrp_10000 with the energy readout and the
//                      trail on, timed once the trails have filled (300
//                      ticks first, 3 s of simulated time against the
//                      trail's 2 s, and again after every reset; fewer in
//                      a run shortened as the real-time cases are);
//                      every tick_<page>_<N> case also reports its longest
//                      tick, worst_ms (the target is 8 ms at most);
//   popup_<page>_10000 the pendulum selector of the page at 10000 pendulums
//                      popped up and shown, then hidden (smrp, cmp, cmrp);
//   realtime_smrp_10000 the parallel-multiple page alone at 10000 pendulums
//                      on its own timer for the real-time case's duration;
//                      frames_per_s counts its ticks (each one a drawing)
//                      per second of wall time;
//   realtime_cmp_100_dopri5  the multiple pendulum page at 100 pendulums
//                      (its default start) stepping with Dormand-Prince
//                      5(4) at tolerance 1e-9, on its own timer for the
//                      real-time case's duration: ratio is its simulated
//                      time over the wall time, period the mean time
//                      between its ticks (ms), substeps the substeps of a
//                      tick (sampled every 0.1 s); the page goes back to Runge-Kutta 4 and
//                      its number afterwards;
//   realtime_dp_graphs the double pendulum page on its own timer with its
//                      graph window open, the window's plot in front
//                      changed every third of the duration (time, phase,
//                      Poincare section): ratio and period as above,
//                      plots_visited the plots brought to the front,
//                      replots_per_s the window's replots per second of
//                      wall time; the window is closed afterwards;
//   cpu_<page>         the page alone at its defaults on its own timer with
//                      the window shown at 696 x 480 (the form's size) and
//                      at 1920 x 1080 in turn, six rounds of 1.5 s at each
//                      size from a Reset, the larger first in every other
//                      round: cpu_per_s_<W>x<H> is the median over the rounds
//                      of the process's CPU time, all its threads, per
//                      second of simulated time (1 is a core kept busy),
//                      large_over_small the median of the rounds' ratios
//                      (the target is 1.5 at most), ratio and period as for
//                      realtime_cmp_100_dopri5; realtime_smrp_10000 reports
//                      cpu_per_s as well;
//   frame_<page>_<W>x<H> one tick as the page's timer fires it and the
//                      repaint the message loop makes after it, one frame
//                      after another with no wait between them, the window
//                      at W x H: cpu_us is the process's CPU time per frame;
//   bands_<page>[_<N>]_<W>x<H>  a redraw of the page's picture (at its
//                      defaults, or with N = 1000 and 10000 pendulums on the
//                      parallel-multiple page and the chains, hanging as in
//                      tick_<page>_<N>), the window at W x H, drawn plainly,
//                      in bands and as the canvas chooses, in turn (1 ms
//                      apart, untimed, for the threads to go to sleep): plain_us,
//                      bands_us and chosen_us are the wall times of each,
//                      plain_cpu_us and bands_cpu_us the process's CPU time;
//   realtime_six_pages every page running on its own timer for 3 s with the
//                      double pendulum in front; the counter ratio_<page> is
//                      the page's simulated time over the wall time (1 is
//                      real time), period_<page> the mean time between its
//                      ticks in ms. A --benchmark_min_time below 3 s shortens
//                      the real-time cases to that time (CI's smoke run).
//
// The window is shown on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another (QT_QPA_PLATFORM=xcb to measure on an X server). An error that a
// handler meets ends the case with its message instead of an error box.
#include <benchmark/benchmark.h>

#include "app/Unit_Ondivar.h"
#include "numeric/integrator.h"
#include "shell/guard.h"
#include "shell/platform.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr QSize kImageSize(696, 480);

// The window and a recorder in place of the error box, for the whole run.
class Gui {
public:
    Gui() : pages_{&window_.dp, &window_.drp, &window_.sqrp, &window_.smrp, &window_.cmp, &window_.cmrp} {
        previous_reporter_ = set_error_reporter([this](const QString& message) { errors_ << message; });
        window_.show();
        QCoreApplication::processEvents();
    }
    ~Gui() { set_error_reporter(std::move(previous_reporter_)); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    page::PageBase& page(int index) { return *pages_[static_cast<std::size_t>(index)]; }
    TForm_Ondivar& window() { return window_; }

    // The page's tab in front and its image laid out at 696 x 480. False
    // when the window cannot give the image that size.
    bool bring_to_front(page::PageBase& p) {
        ImageView* image = p.controls().image;
        for (QWidget* child = image; child->parentWidget(); child = child->parentWidget()) {
            QWidget* parent = child->parentWidget();
            if (auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget()); tabs && tabs->indexOf(child) >= 0)
                tabs->setCurrentWidget(child);
        }
        QCoreApplication::processEvents();
        if (image->size() != kImageSize) {
            window_.resize(window_.size() + kImageSize - image->size());
            QCoreApplication::processEvents();
        }
        return image->size() == kImageSize;
    }

    // The messages the error box would have shown since the last call.
    QStringList take_errors() { return std::exchange(errors_, {}); }

private:
    QStringList errors_;
    ErrorReporter previous_reporter_;
    TForm_Ondivar window_;
    std::array<page::PageBase*, 6> pages_;

public:
    PageViews& views_of(page::PageBase& p) { return window_.views_of(&p); }
};

Gui* gui = nullptr;  // made by main() before the cases run

// How long the real-time cases run.
constexpr double kRealtimeSeconds = 3.0;
double realtime_seconds = kRealtimeSeconds;

// The ticks that fill the trails before a case with the views is timed, in
// proportion to the real-time cases' duration (at least one): 300 ticks, 3 s
// of simulated time against the trail's 2 s.
int trail_fill_ticks() { return std::max(1, static_cast<int>(300.0 * realtime_seconds / kRealtimeSeconds)); }

constexpr std::array<const char*, 6> kPageNames = {"dp", "drp", "sqrp", "smrp", "cmp", "cmrp"};

// The page at its defaults and at rest (stopped, reset, views off), in
// front at 696 x 480. False, with the case skipped, when that fails.
bool prepare(benchmark::State& state, page::PageBase& p, bool views) {
    if (p.timer()->isActive()) p.controls().start_button->click();
    gui->views_of(p).energy_view->setChecked(views);
    gui->views_of(p).trail_view->setChecked(views);
    if (!gui->bring_to_front(p)) {
        state.SkipWithError("the image cannot be made 696 x 480");
        return false;
    }
    p.controls().reset_button->click();
    gui->take_errors();
    return true;
}

bool report_errors(benchmark::State& state) {
    const QStringList errors = gui->take_errors();
    if (errors.isEmpty()) return false;
    static std::string message;  // SkipWithError keeps the pointer
    message = errors.join(QStringLiteral(" / ")).toStdString();
    state.SkipWithError(message.c_str());
    return true;
}

// The CPU time of the process, every thread of it, in seconds.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Every 1000 ticks (10 s at the default step) the page is reset, as in the
// model cases, so the pendulums keep swinging; the reset's own redraw is
// left out of the time. With fill > 0 that many ticks run untimed after
// the start and after every reset (the trail's poses filled). With worst,
// the longest tick is reported as worst_ms.
void ticks(benchmark::State& state, int index, bool views, int fill = 0, bool worst = false) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, views)) return;
    auto fill_up = [&] {
        for (int k = 0; k < fill; ++k) p.run_tick();
    };
    fill_up();
    int taken = 0;
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        if (worst) {
            const auto start = std::chrono::steady_clock::now();
            p.run_tick();
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
        } else {
            p.run_tick();
        }
        if (++taken == 1000) {
            state.PauseTiming();
            p.controls().reset_button->click();
            fill_up();
            taken = 0;
            state.ResumeTiming();
        }
    }
    if (worst) state.counters["worst_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    report_errors(state);
    // What the page has drawn ends on the screen at the next repaint.
    QCoreApplication::processEvents();
}

void draw(benchmark::State& state, int index) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    for (auto _ : state) p.run_redraw();
    report_errors(state);
    QCoreApplication::processEvents();
}

// The widget's own paint of its picture, synchronously: on the offscreen
// platform a copy into the window's backing store, on an X server that copy
// and the transfer to the server.
void repaint(benchmark::State& state, int index) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    ImageView* image = p.controls().image;
    for (auto _ : state) image->repaint();
    report_errors(state);
}

// All six pages started together, the double pendulum in front, and the
// message loop left to run them for the duration: each page's simulated time
// over the wall time, as a user running them all would see it.
void realtime_six_pages(benchmark::State& state) {
    for (int i = 0; i < 6; ++i) {
        if (!prepare(state, gui->page(i), false)) return;
    }
    if (!gui->bring_to_front(gui->page(0))) {
        state.SkipWithError("the image cannot be made 696 x 480");
        return;
    }
    const int duration_ms = std::max(1, static_cast<int>(realtime_seconds * 1000.0));

    std::array<double, 6> simulated{};
    std::array<int, 6> steps{};
    double wall = 0.0;
    for (auto _ : state) {
        std::array<double, 6> start_time{};
        std::array<int, 6> start_steps{};
        for (int i = 0; i < 6; ++i) {
            start_time[i] = gui->page(i).time();
            start_steps[i] = gui->page(i).steps_taken();
        }
        QEventLoop loop;
        QTimer::singleShot(duration_ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        for (int i = 0; i < 6; ++i) gui->page(i).controls().start_button->click();
        clock.start();
        loop.exec();
        for (int i = 0; i < 6; ++i) gui->page(i).controls().start_button->click();
        wall += static_cast<double>(clock.nsecsElapsed()) * 1e-9;
        for (int i = 0; i < 6; ++i) {
            simulated[i] += gui->page(i).time() - start_time[i];
            steps[i] += gui->page(i).steps_taken() - start_steps[i];
        }
    }
    if (report_errors(state)) return;
    for (int i = 0; i < 6; ++i) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        state.counters["ratio_" + name] = simulated[i] / wall;
        state.counters["period_" + name] = steps[i] > 0 ? wall * 1000.0 / steps[i] : 0.0;
    }
}

// The page's number edit given n and returned, as a user commits it.
void commit_number(page::PageBase& p, int n) {
    QLineEdit* edit = p.controls().number;
    edit->setText(QString::number(n));
    emit edit->returnPressed();
}

// The chain's record as tick_<page>_<N> has it: small random angles, and a
// step within Runge-Kutta's stability above `stable` links.
template <class PageType>
void hang_chain(PageType& p, int n, int stable) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> small(-0.01, 0.01);
    if constexpr (requires { p.system.angle; }) {
        for (int i = 0; i < n; ++i) p.system.angle[i] = 0.0;
    }
    for (int i = 0; i < n; ++i) {
        p.system.initial[i] = small(rng);
        p.system.initial[n + i] = 0.0;
    }
    if (n > stable) p.system.step = 0.01 * std::sqrt(static_cast<double>(stable) / n);
}

// tick_<page>_<N>: the page with n pendulums; a chain hanging with small
// random angles at the step 0.01 sqrt(stable / n) above `stable` pendulums.
// Afterwards the page goes back to its number, step and defaults.
template <class PageType>
void ticks_at(benchmark::State& state, PageType& p, int index, int n, int stable, bool views = false,
              int fill = 0) {
    const int before = p.system.number;
    const double step = p.system.step;
    commit_number(p, n);
    if (report_errors(state)) return;
    if constexpr (requires { p.system.tail_mass; }) hang_chain(p, n, stable);
    state.counters["step_s"] = p.system.step;
    ticks(state, index, views, fill, true);
    gui->views_of(p).energy_view->setChecked(false);
    gui->views_of(p).trail_view->setChecked(false);
    commit_number(p, before);
    p.system.step = step;
    p.controls().reset_button->click();
    gui->take_errors();
}

// popup_<page>_10000: the selector's list popped up and painted, then
// hidden, as a click on it does; the page goes back to its number after.
void popup_at(benchmark::State& state, int index, int n) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    const int before = p.pendulum_count();
    commit_number(p, n);
    if (report_errors(state)) return;
    QComboBox* selector = p.controls().selector;
    for (auto _ : state) {
        selector->showPopup();
        QCoreApplication::processEvents();
        state.PauseTiming();
        selector->hidePopup();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    commit_number(p, before);
    p.controls().reset_button->click();
    gui->take_errors();
}

// What a page did on its own timer over a while: its simulated time, its
// steps, the wall time and the process's CPU time (seconds).
struct TimerRun {
    double simulated = 0.0;
    int steps = 0;
    double wall = 0.0;
    double cpu = 0.0;

    void add(const TimerRun& run) {
        simulated += run.simulated;
        steps += run.steps;
        wall += run.wall;
        cpu += run.cpu;
    }
};

// The page started on its own timer for `duration_ms` and stopped, `during`
// called every `every_ms` meanwhile.
template <class During>
TimerRun timer_run(page::PageBase& p, int duration_ms, int every_ms, During during) {
    const double start = p.time();
    const int start_steps = p.steps_taken();
    const double start_cpu = process_cpu_seconds();
    QEventLoop loop;
    QTimer::singleShot(duration_ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QTimer every;
    every.setTimerType(Qt::PreciseTimer);
    QObject::connect(&every, &QTimer::timeout, &loop, during);
    QElapsedTimer clock;
    p.controls().start_button->click();
    every.start(std::max(1, every_ms));
    clock.start();
    loop.exec();
    every.stop();
    p.controls().start_button->click();
    TimerRun run;
    run.wall = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    run.cpu = process_cpu_seconds() - start_cpu;
    run.simulated = p.time() - start;
    run.steps = p.steps_taken() - start_steps;
    return run;
}

void realtime_smrp_10000(benchmark::State& state) {
    page::PageBase& p = gui->page(3);
    if (!prepare(state, p, false)) return;
    const int before = p.pendulum_count();
    commit_number(p, 10000);
    p.controls().reset_button->click();
    if (report_errors(state)) return;
    const int duration_ms = std::max(1, static_cast<int>(realtime_seconds * 1000.0));
    TimerRun total;
    for (auto _ : state) {
        total.add(timer_run(p, duration_ms, 1000, [] {}));
    }
    report_errors(state);
    state.counters["frames_per_s"] = total.steps / total.wall;
    if (total.simulated > 0.0) state.counters["cpu_per_s"] = total.cpu / total.simulated;
    commit_number(p, before);
    p.controls().reset_button->click();
    gui->take_errors();
}

// The page on its own timer for the real-time case's duration, `during`
// called every `every_ms` meanwhile; the page's simulated time over the wall
// time is the counter ratio, the mean time between its ticks in ms the
// counter period, the process's CPU time per simulated second the counter
// cpu_per_s. Returns the wall time in seconds.
template <class During>
double run_on_timer(benchmark::State& state, page::PageBase& p, int every_ms, During during) {
    const int duration_ms = std::max(1, static_cast<int>(realtime_seconds * 1000.0));
    TimerRun total;
    for (auto _ : state) {
        total.add(timer_run(p, duration_ms, every_ms, during));
    }
    state.counters["ratio"] = total.simulated / total.wall;
    state.counters["period"] = total.steps > 0 ? total.wall * 1000.0 / total.steps : 0.0;
    if (total.simulated > 0.0) state.counters["cpu_per_s"] = total.cpu / total.simulated;
    return total.wall;
}

// Lets the window finish what a resize set going (its layout applies some
// geometries on timers) before anything is measured: a window is resized
// once and then runs. A tenth of a second for each second of the real-time
// cases.
void settle() {
    QEventLoop loop;
    QTimer::singleShot(std::max(1, static_cast<int>(100.0 * realtime_seconds)), &loop, &QEventLoop::quit);
    loop.exec();
}

// The two window sizes the processor-time, frame and band cases compare: the
// form's and a full-HD screen's.
const std::array<QSize, 2> kSizes = {QSize(696, 480), QSize(1920, 1080)};

// "<W>x<H>", as the cases' names and counters give a size.
std::string size_name(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// The window given back its size `before` and the page reset, after a case
// that resized it; what it reported is taken.
void restore_window(page::PageBase& p, QSize before) {
    gui->window().resize(before);
    QCoreApplication::processEvents();
    p.controls().reset_button->click();
    gui->take_errors();
}

// The window resized to `size` and settled; false when it cannot be given
// that size (the case is skipped with that error).
bool show_settled(benchmark::State& state, QSize size) {
    TForm_Ondivar& window = gui->window();
    window.resize(size);
    settle();
    if (window.size() == size) return true;
    state.SkipWithError("the window cannot be given that size");
    return false;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// cpu_<page>: the page at its defaults alone on its timer with the window at
// 696 x 480 and at 1920 x 1080 in turn, kCpuRounds rounds, the larger size
// first in every other round so that a machine growing slower or faster
// weighs on both alike; at each size, once the window has settled, the page
// runs from a Reset for half the real-time case's duration. The counters:
// cpu_per_s_<W>x<H> the median over the rounds of the process's CPU time per
// simulated second at that size, large_over_small the median of the rounds'
// ratios of the two, ratio and period as for the real-time cases over every
// round. The window goes back to its size afterwards. A shortened run (CI's
// smoke run) makes one round.
constexpr int kCpuRounds = 6;

void cpu_at_sizes(benchmark::State& state, int index) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    TForm_Ondivar& window = gui->window();
    const QSize before = window.size();
    const int duration_ms = std::max(1, static_cast<int>(realtime_seconds * 500.0));
    std::array<std::vector<double>, 2> per_s;
    std::vector<double> ratios;
    TimerRun total;
    for (auto _ : state) {
        const int rounds = realtime_seconds < kRealtimeSeconds ? 1 : kCpuRounds;
        for (int round = 0; round < rounds && !state.error_occurred(); ++round) {
            std::array<double, 2> cpu_per_s{};
            for (int k = 0; k < 2; ++k) {
                const int which = round % 2 ? 1 - k : k;
                if (!show_settled(state, kSizes[which])) break;
                p.controls().reset_button->click();
                const TimerRun run = timer_run(p, duration_ms, 1000, [] {});
                if (report_errors(state)) break;
                total.add(run);
                cpu_per_s[which] = run.simulated > 0.0 ? run.cpu / run.simulated : 0.0;
                per_s[which].push_back(cpu_per_s[which]);
            }
            if (cpu_per_s[0] > 0.0 && cpu_per_s[1] > 0.0) ratios.push_back(cpu_per_s[1] / cpu_per_s[0]);
        }
    }
    for (int which = 0; which < 2; ++which)
        state.counters["cpu_per_s_" + size_name(kSizes[which])] = median(per_s[which]);
    state.counters["large_over_small"] = median(ratios);
    state.counters["ratio"] = total.wall > 0.0 ? total.simulated / total.wall : 0.0;
    state.counters["period"] = total.steps > 0 ? total.wall * 1000.0 / total.steps : 0.0;
    restore_window(p, before);
}

// frame_<page>_<W>x<H>: one tick as the page's timer runs it and the repaint
// the message loop then makes, no waiting between frames (so what the frame
// touches stays in the caches, as it does not after a 10 ms wait); the
// process's CPU time per frame in us is the counter cpu_us.
void frame_at_size(benchmark::State& state, int index, QSize size) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    TForm_Ondivar& window = gui->window();
    const QSize before = window.size();
    if (!show_settled(state, size)) {
        window.resize(before);
        return;
    }
    p.controls().reset_button->click();
    QCoreApplication::processEvents();
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = process_cpu_seconds();
        p.run_tick();
        QCoreApplication::processEvents();
        cpu += process_cpu_seconds() - start;
    }
    if (state.iterations() > 0) state.counters["cpu_us"] = cpu * 1e6 / static_cast<double>(state.iterations());
    report_errors(state);
    restore_window(p, before);
}

void realtime_cmp_100_dopri5(benchmark::State& state) {
    auto& p = gui->window().cmp;
    if (!prepare(state, p, false)) return;
    PageViews& views = gui->views_of(p);
    const int before = p.pendulum_count();
    const double tolerance = p.integrator().tolerance;
    commit_number(p, 100);
    views.integrators->actions()[static_cast<int>(IntegratorKind::DormandPrince54)]->trigger();
    p.set_tolerance(1e-9);
    p.controls().reset_button->click();
    long substeps = 0;
    long ticks_seen = 0;
    if (!report_errors(state)) {
        // The last tick's substeps, looked at ten times a second.
        run_on_timer(state, p, 100, [&] {
            substeps += p.adaptive_memory().substeps;
            ++ticks_seen;
        });
        report_errors(state);
    }
    if (ticks_seen > 0) state.counters["substeps"] = static_cast<double>(substeps) / static_cast<double>(ticks_seen);
    views.integrators->actions()[static_cast<int>(IntegratorKind::RungeKutta4)]->trigger();
    p.set_tolerance(tolerance);
    commit_number(p, before);
    p.controls().reset_button->click();
    gui->take_errors();
}

void realtime_dp_graphs(benchmark::State& state) {
    page::PageBase& p = gui->page(0);
    if (!prepare(state, p, false)) return;
    PageViews& views = gui->views_of(p);
    views.graphs_view->trigger();
    views::GraphWindow* window = views.graph_window();
    if (!window || !window->isVisible()) {
        state.SkipWithError("the graph window did not open");
        return;
    }
    window->show_plot(views::GraphWindow::Plot::Time);
    QCoreApplication::processEvents();
    const std::uint64_t replots = window->replots();
    const int duration_ms = std::max(1, static_cast<int>(realtime_seconds * 1000.0));
    int shown = 0;
    const double wall = run_on_timer(state, p, duration_ms / 3, [&] {
        constexpr std::array<views::GraphWindow::Plot, 3> kPlots = {
            views::GraphWindow::Plot::Time, views::GraphWindow::Plot::Phase, views::GraphWindow::Plot::Poincare};
        window->show_plot(kPlots[static_cast<std::size_t>(++shown % 3)]);
    });
    report_errors(state);
    state.counters["replots_per_s"] = static_cast<double>(window->replots() - replots) / wall;
    state.counters["plots_visited"] = std::min(shown + 1, 3);
    window->close();
    QCoreApplication::processEvents();
    p.controls().reset_button->click();
    gui->take_errors();
}

// tick_dp_twin: the double pendulum's tick with its twin shown.
void ticks_with_twin(benchmark::State& state) {
    PageViews& views = gui->views_of(gui->page(0));
    views.twin_view->setChecked(true);
    ticks(state, 0, false);
    views.twin_view->setChecked(false);
    report_errors(state);
}

// bands_<page>[_<N>]_<W>x<H>: twenty ticks first, then each iteration
// redraws the picture plainly, in bands and as the canvas chooses.
void bands_at(benchmark::State& state, int index, int n, QSize size) {
    page::PageBase& p = gui->page(index);
    if (!prepare(state, p, false)) return;
    TForm_Ondivar& window = gui->window();
    const int before = p.pendulum_count();
    const double steps[2] = {window.cmp.system.step, window.cmrp.system.step};
    if (n > 0) {
        commit_number(p, n);
        if (index == 4) hang_chain(window.cmp, n, 1000);
        if (index == 5) hang_chain(window.cmrp, n, 250);
    }
    const QSize window_before = window.size();
    window.resize(size);
    QCoreApplication::processEvents();
    p.controls().reset_button->click();
    for (int k = 0; k < 20; ++k) p.run_tick();
    constexpr double kPlain = std::numeric_limits<double>::infinity();
    const double chosen = Canvas::set_crowd_bands_from(kPlain);
    std::array<double, 3> wall{};
    std::array<double, 3> cpu{};
    long draws = 0;
    for (auto _ : state) {
        for (int way = 0; way < 3; ++way) {
            Canvas::set_crowd_bands_from(way == 0 ? kPlain : way == 1 ? 0.0 : chosen);
            // Out of the timing: the threads of a drawing in bands go to
            // sleep a little after it, and are not counted in the next.
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
            const double cpu_start = process_cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            p.run_redraw();
            wall[way] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            cpu[way] += (process_cpu_seconds() - cpu_start) * 1e6;
        }
        ++draws;
    }
    Canvas::set_crowd_bands_from(chosen);
    if (draws > 0) {
        const double each = static_cast<double>(draws);
        state.counters["plain_us"] = wall[0] / each;
        state.counters["bands_us"] = wall[1] / each;
        state.counters["chosen_us"] = wall[2] / each;
        state.counters["plain_cpu_us"] = cpu[0] / each;
        state.counters["bands_cpu_us"] = cpu[1] / each;
    }
    report_errors(state);
    window.resize(window_before);
    QCoreApplication::processEvents();
    if (n > 0) commit_number(p, before);
    window.cmp.system.step = steps[0];
    window.cmrp.system.step = steps[1];
    p.controls().reset_button->click();
    gui->take_errors();
}

// Registers the per-page families in page order.
void register_page_cases() {
    for (int i = 0; i < 6; ++i) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        benchmark::RegisterBenchmark(("draw_" + name).c_str(), [i](benchmark::State& s) { draw(s, i); });
        benchmark::RegisterBenchmark(("tick_" + name).c_str(), [i](benchmark::State& s) { ticks(s, i, false); });
        if (i == 0) benchmark::RegisterBenchmark("tick_dp_twin", ticks_with_twin);
        benchmark::RegisterBenchmark(("tick_" + name + "_views").c_str(),
                                     [i](benchmark::State& s) { ticks(s, i, true); });
        benchmark::RegisterBenchmark(("repaint_" + name).c_str(), [i](benchmark::State& s) { repaint(s, i); });
    }
    for (const int n : {1000, 10000}) {
        const std::string at = "_" + std::to_string(n);
        benchmark::RegisterBenchmark(("tick_cmp" + at).c_str(),
                                     [n](benchmark::State& s) { ticks_at(s, gui->window().cmp, 4, n, 1000); });
        benchmark::RegisterBenchmark(("tick_cmrp" + at).c_str(),
                                     [n](benchmark::State& s) { ticks_at(s, gui->window().cmrp, 5, n, 250); });
    }
    benchmark::RegisterBenchmark("tick_smrp_10000",
                                 [](benchmark::State& s) { ticks_at(s, gui->window().smrp, 3, 10000, 0); });
    benchmark::RegisterBenchmark("tick_smrp_10000_views", [](benchmark::State& s) {
        ticks_at(s, gui->window().smrp, 3, 10000, 0, true, trail_fill_ticks());
    });
    for (const int i : {3, 4, 5}) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        benchmark::RegisterBenchmark(("popup_" + name + "_10000").c_str(),
                                     [i](benchmark::State& s) { popup_at(s, i, 10000); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("realtime_smrp_10000", realtime_smrp_10000)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (auto [name, run] : {std::pair{"realtime_cmp_100_dopri5", &realtime_cmp_100_dopri5},
                             std::pair{"realtime_dp_graphs", &realtime_dp_graphs}}) {
        benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        for (const QSize size : kSizes) {
            benchmark::RegisterBenchmark(("frame_" + name + "_" + size_name(size)).c_str(),
                                         [i, size](benchmark::State& s) { frame_at_size(s, i, size); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (int i = 0; i < 6; ++i) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        benchmark::RegisterBenchmark(("cpu_" + name).c_str(), [i](benchmark::State& s) { cpu_at_sizes(s, i); })
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string name = kPageNames[static_cast<std::size_t>(i)];
        const std::vector<int> numbers = i >= 3 ? std::vector<int>{0, 1000, 10000} : std::vector<int>{0};
        for (const int n : numbers) {
            for (const QSize size : kSizes) {
                const std::string case_name =
                    "bands_" + name + (n > 0 ? "_" + std::to_string(n) : "") + "_" + size_name(size);
                benchmark::RegisterBenchmark(case_name.c_str(),
                                             [i, n, size](benchmark::State& s) { bands_at(s, i, n, size); });
            }
        }
    }
    benchmark::RegisterBenchmark("realtime_six_pages", realtime_six_pages)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// --benchmark_min_time=T (seconds), if given and shorter than the real-time
// cases' 3 s, shortens those cases to T and the trails' fill in proportion.
void shorten_realtime_to_min_time(int argc, char** argv) {
    constexpr const char* kFlag = "--benchmark_min_time=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) != 0) continue;
        const double t = std::strtod(argv[i] + std::strlen(kFlag), nullptr);
        if (t > 0.0) realtime_seconds = std::min(realtime_seconds, t);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's platform is chosen before the application exists; Qt takes its own
    // options out of argv, the benchmark library then its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    shorten_realtime_to_min_time(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Gui window;
    gui = &window;
    register_page_cases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gui = nullptr;
    return 0;
}
