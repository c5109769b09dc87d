// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the pictures of the graph window's three plots for the documentation:
// a double pendulum integrated with the classical Runge-Kutta step, as the
// page integrates it, handed to the window through its history.
//
//   graph_screenshots OUTPUT_FOLDER
//
// writes graphs-time.png, graphs-phase.png and graphs-poincare.png. Run it on
// a real display (an X server, Xvfb :57 will do) with QT_QPA_PLATFORM=xcb.
#include "numeric/rk4.h"
#include "models/dp_model.h"
#include "views/graph_window.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cfenv>
#include <cstdio>
#include <cstdlib>

namespace {

class Page : public views::GraphSource {
public:
    DPSystem s;
    views::History samples;
    QString page_title() const override { return QStringLiteral("Double Pendulum"); }
    int pendulums() const override { return 2; }
    bool has_selector() const override { return false; }
    double x_frequency() const override { return s.x_amplitude != 0.0 ? s.x_frequency : 0.0; }
    double y_frequency() const override { return s.y_amplitude != 0.0 ? s.y_frequency : 0.0; }
    double torque_frequency(int k) const override { return k == 0 ? s.torque_frequency1 : s.torque_frequency2; }
    views::History& history() override { return samples; }
    void report_error(const QString& message) const override { std::fprintf(stderr, "%s\n", qPrintable(message)); }

    // Runs the record from its initial state for steps steps; a Strobe
    // every strobe_every steps (the drive's period a whole number of steps).
    void run(int steps, int strobe_every) {
        // The window's drawing may leave fault flags raised; the step tests
        // them, as the page's guard clears them before every handler.
        std::feclearexcept(FE_ALL_EXCEPT);
        double y[4], next[4];
        std::copy(s.initial, s.initial + 4, y);
        page::Sample sample;
        sample.kind = page::Sample::Kind::Restart;
        sample.state = std::span<const double>(y, 4);
        for (int k = 0; k <= steps; ++k) {
            const double t = k * s.step;
            sample.t = t;
            sample.energy = dp_energy_lagrange(&s, t, y);
            samples.take(sample);
            if (strobe_every > 0 && k % strobe_every == 0) {
                page::Sample strobe = sample;
                strobe.kind = page::Sample::Kind::Strobe;
                samples.take(strobe);
            }
            sample.kind = page::Sample::Kind::Step;
            rk4_step(&s, s.step, 4, dp_dvdt_lagrange, t, y, next);
            std::copy(next, next + 4, y);
        }
    }
};

bool grab(views::GraphWindow& window, views::GraphWindow::Plot plot, const QString& path) {
    window.show_plot(plot);
    window.fit(plot);
    QTest::qWait(200);
    return window.grab().save(path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    // The free double pendulum from its default start, 60 s.
    Page free_page;
    views::GraphWindow free_window(free_page);
    free_window.resize(900, 640);
    free_page.run(6000, 0);
    free_window.show();
    if (!QTest::qWaitForWindowExposed(&free_window)) return 1;
    bool ok = grab(free_window, views::GraphWindow::Plot::Time, out.filePath(QStringLiteral("graphs-time.png")));
    ok = grab(free_window, views::GraphWindow::Plot::Phase, out.filePath(QStringLiteral("graphs-phase.png"))) && ok;
    free_window.close();

    // Bob 2 driven by a torque at 0.5 Hz against friction, 4000 s: the
    // section of its motion strobed once per period (200 steps).
    Page driven;
    driven.s.friction1 = 0.1;
    driven.s.friction2 = 0.1;
    driven.s.torque_amplitude2 = argc > 2 ? std::atof(argv[2]) : 10.0;
    driven.s.torque_frequency2 = 0.5;
    driven.s.initial[0] = 0.0;
    driven.s.initial[1] = 0.5;
    views::GraphWindow driven_window(driven);
    driven_window.resize(900, 640);
    driven_window.set_drive(views::GraphWindow::Drive::Torque);
    driven_window.show();
    if (!QTest::qWaitForWindowExposed(&driven_window)) return 1;
    driven_window.show_plot(views::GraphWindow::Plot::Poincare);
    driven_window.refresh();  // tells the history the frequency
    driven.run(400'000, 200);
    ok = grab(driven_window, views::GraphWindow::Plot::Poincare, out.filePath(QStringLiteral("graphs-poincare.png"))) && ok;
    std::printf("strobes %zu, samples %zu\n", driven.samples.strobes(), driven.samples.size());
    return ok ? 0 : 1;
}
