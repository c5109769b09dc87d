// SPDX-License-Identifier: GPL-3.0-or-later
// A page's graph window: the chosen pendulum's motion read back from the
// page's sample history, in three plots, one tab each.
//
//   Time      the angle (degrees, unwrapped or wrapped to (-180, 180]) and
//             the rate (deg/s, Lagrange form) or the momentum (kg m^2/s,
//             Hamilton form) in the upper panel; the energy E (J) and its
//             relative change (E - E0) / |E0| in the lower one, against the
//             simulated time. E0 is the first finite energy of the run and,
//             after every Break, of the new segment (a commit rebases it);
//             with E0 = 0 the relative change is not drawn.
//   Phase     the wrapped angle against the rate or the momentum, the last
//             kPhasePoints samples in kPhaseShades shades of grey, the newest
//             black.
//   Poincare  the strobe points (t = k / f) of the chosen pendulum, f the
//             frequency of the chosen drive: x shaking, y shaking, or the
//             chosen pendulum's torque. The history is told f; with f = 0 no
//             point is taken and the plot says so.
//
// A NaN energy and a Break are gaps in the curves (and so is the jump of a
// wrapped angle at +-180 degrees). Every plot zooms with the wheel, pans by
// dragging, follows the data until the user zooms or drags it, and "Fit"
// brings it back to the whole data; "Save..." writes it as PNG, SVG or PDF.
//
// Costs. While the window is shown, a timer (kRefreshInterval ms, so at most
// 30 refreshes a second whatever the page's tick rate) looks at the
// history's change counter and, when it moved, brings the plot in front up
// to date (the time plot appends only what is new) and replots it; a refresh
// that took T ms puts the next one at least 2T ms later (at most 1 s), so
// the window takes at most a third of the event loop. Closing
// the window stops the timer, drops the plots' data and tells the history
// that no strobe is wanted; showing it again reads the history afresh.
// hide() stops the timer only. The window reads its source while it is
// shown and in close(); it may be a child of its page and be destroyed with
// it (destruction does not call close()), but it must not outlive the page.
#pragma once

#include "views/graph_source.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCPCurve;
class QCPGraph;
class QCPTextElement;
class QCustomPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace views {

class GraphWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshInterval = 34;  // ms: 29.4 refreshes a second at most
    static constexpr std::size_t kPhasePoints = 50'000;
    static constexpr int kPhaseShades = 8;

    enum class Plot { Time, Phase, Poincare };
    enum class Curve { Angle, Rate, Energy, EnergyChange };
    enum class Drive { XShaking, YShaking, Torque };

    explicit GraphWindow(GraphSource& source, QWidget* parent = nullptr);
    ~GraphWindow() override;

    // The chosen pendulum, from 0; the last one until the user picks.
    int pendulum() const;
    void set_pendulum(int pendulum);
    Drive drive() const;
    void set_drive(Drive drive);
    // The frequency the Poincare section strobes at: the chosen drive's, 0
    // when it is 0, negative or not finite.
    double section_frequency() const;
    bool wrapped() const;
    void set_wrapped(bool wrapped);
    bool curve_shown(Curve curve) const;
    void show_curve(Curve curve, bool shown);
    void show_plot(Plot plot);
    Plot plot_in_front() const;

    // What the timer does: when the history changed since the plot in front
    // was last brought up to date, updates it and replots it.
    void refresh();
    // Rescales the plot's axes to its whole data and follows the data again.
    void fit(Plot plot);
    // Writes the plot, brought up to date, to path as PNG, SVG or PDF after
    // its suffix, at the plot's size on the screen (800 x 600 when it is not
    // shown), through a temporary file renamed into place. On failure returns
    // false with the message in *error and leaves no file.
    bool save(Plot plot, const QString& path, QString* error);

    // For the tests and the benchmark.
    QCustomPlot* plot(Plot plot) const;
    QCPGraph* time_graph(Curve curve) const;
    const std::vector<QCPCurve*>& phase_curves() const { return phase_curves_; }
    QCPGraph* section_graph() const { return section_graph_; }
    QString section_caption() const;
    QTabWidget* tabs() const { return tabs_; }
    // The replots done so far.
    std::uint64_t replots() const { return replots_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* make_time_tab();
    QWidget* make_phase_tab();
    QWidget* make_section_tab();
    QWidget* plot_buttons(Plot plot);
    void sync_pendulums();
    void sync_frequency();
    void invalidate();
    void drop_data();
    void update_plot(Plot plot);
    void update_time();
    void rebuild_time();
    void update_phase();
    void update_section();
    void follow(Plot plot);
    void save_with_dialog(Plot plot);
    void update_labels();

    GraphSource& source_;
    QTabWidget* tabs_ = nullptr;
    QTimer* timer_ = nullptr;
    QLabel* pendulum_label_ = nullptr;
    QSpinBox* pendulum_box_ = nullptr;
    QComboBox* drive_box_ = nullptr;
    QCheckBox* wrapped_box_ = nullptr;
    std::array<QCheckBox*, 4> curve_boxes_{};

    QCustomPlot* time_plot_ = nullptr;
    QCustomPlot* phase_plot_ = nullptr;
    QCustomPlot* section_plot_ = nullptr;
    std::array<QCPGraph*, 4> time_graphs_{};
    std::vector<QCPCurve*> phase_curves_;
    QCPGraph* section_graph_ = nullptr;
    QCPTextElement* section_title_ = nullptr;

    int pendulum_ = -1;  // -1: the last, until the user picks
    int pendulums_ = 0;
    bool hamilton_shown_ = false;
    std::array<bool, 3> following_{true, true, true};
    // What each plot was last built from: the history's change counter (a
    // value no history reaches when the plot must be rebuilt).
    static constexpr std::uint64_t kStale = ~std::uint64_t{0};
    std::array<std::uint64_t, 3> seen_{kStale, kStale, kStale};
    // The time plot's incremental state: the run it shows, the absolute
    // number of the next sample to append, the last time and wrapped angle
    // appended and the running E0.
    std::uint64_t time_run_ = kStale;
    std::uint64_t time_next_ = 0;
    std::uint64_t time_first_ = 0;
    double time_last_t_ = 0.0;
    double time_last_angle_ = 0.0;
    double time_e0_ = 0.0;
    bool time_fresh_ = true;  // nothing appended since the last rebuild
    std::uint64_t replots_ = 0;
    QString last_folder_;
};

}  // namespace views
