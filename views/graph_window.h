// SPDX-License-Identifier: GPL-3.0-or-later
// A page's graph window: the chosen pendulum's motion read back from the
// page's sample history, in three plots, one tab each; the twin's divergence
// and the normal modes in a tab each.
//
//   Time      the angle (degrees, unwrapped or wrapped) and the rate (deg/s,
//             Lagrange form) or the momentum (kg m^2/s, Hamilton form) in
//             the upper panel; the energy E (J) and its drift in the lower
//             one, against the simulated time. The drift is
//             page::energy_drift: (E - E0)/(E0 - E_rest), E0 the first
//             finite energy of the run and, after every Break, of the new
//             segment, E_rest the energy of the same system hanging at rest;
//             the plain change E - E0 (J) where E_rest is not known or the
//             segment started at rest. The axis says which it shows.
//   Phase     the wrapped angle against the rate or the momentum: every
//             sample held, the newest darkest, or shaded by density.
//   Poincare  the strobe points (t = k / f) of the chosen pendulum, f the
//             frequency of the chosen drive: x shaking, y shaking, or the
//             chosen pendulum's torque. The history is told f; with f = 0 no
//             point is taken and the plot says so.
//   Divergence  log10 of the distance between the page's state and its
//             twin's (every state entry as the CSV holds it) and the running
//             largest Lyapunov exponent lambda(t), since the twin's start;
//             the current lambda above it. Without a twin, the tab says how
//             to show one.
//   Modes     the normal modes about the stable rest: k, omega (rad/s), the
//             frequency (Hz) and the period of each; the chosen mode's shape
//             over the pendulums; "Start in this mode" at an amplitude (the
//             largest angle, in degrees); and whether the page's fixed step
//             is stable near rest (step x omega_max against 2 sqrt 2). The
//             modes are found again when the page's parameters change, while
//             the tab is in front. Without a stable rest, the tab says why.
//
// Wrapped angles lie in (-180, 180] or [0, 360), as chosen (so that an
// inverted pendulum's points stay together). A NaN energy, a Break and the
// wrap of a wrapped angle are gaps in the curves. Every plot zooms with the
// wheel, pans by dragging, follows the data until the user zooms or drags
// it, and "Fit" brings it back to the whole data; "Save..." writes it as
// PNG, SVG or PDF. Esc and Ctrl+W close the window.
//
// Drawing. The time plot's curves are decimated per pixel column from the
// history's min/max pyramid as they are drawn (time_decimation.h): a repaint
// costs O(columns · log(samples)) at any zoom and length. The phase portrait
// and the section are density images of the plot's pixels
// (density_raster.h), brought up to date with the new samples when drawn and
// built afresh when the axes, the size, the pendulum or the choices change;
// a repaint draws the image. Over more than 2 · 10^5 points (a new image
// costs about 0.1 µs a point) a zoom or a drag shows the last image moved
// and scaled onto the new axes until they rest for 0.15 s. SVG and PDF get
// the points as vectors up to kVectorPoints points, the image above; every
// file gets an image made for it.
//
// Costs. While the window is shown, a timer (kRefreshInterval ms, so at most
// 30 refreshes a second whatever the page's tick rate) looks at the
// history's change counter and, when it moved, replots the plot in front; a
// refresh that took T ms puts the next one at least 2T ms later (at most
// 1 s), so the window takes at most a third of the event loop. Closing the
// window stops the timer, drops the plots' data and tells the history that
// no strobe is wanted; showing it again reads the history afresh. hide()
// stops the timer only. The window reads its source while it is shown and
// in close(); it may be a child of its page and be destroyed with it
// (destruction does not call close()), but it must not outlive the page.
//
// Tabs. Each tab is a GraphTab (graph_window.cpp): its plot, how it follows
// the data, what it drops on close; a new plot is a new tab and a new Plot.
#pragma once

#include "views/graph_source.h"
#include "views/time_decimation.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCPGraph;
class QCustomPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace views {

class GraphTab;

class GraphWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshInterval = 34;  // ms: 29.4 refreshes a second at most
    static constexpr std::size_t kVectorPoints = 100'000;
    static constexpr int kPhaseShades = 8;  // the portrait's greys, light (old) to black (new)

    enum class Plot { Time, Phase, Poincare, Divergence, Modes };
    static constexpr std::size_t kPlots = 5;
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
    // Where wrapped angles lie, in every plot.
    WrapCentre wrap_centre() const;
    void set_wrap_centre(WrapCentre centre);
    // The phase portrait and the section shaded by how many points fall on
    // a pixel, or drawn as always (false).
    bool density_shading() const;
    void set_density_shading(bool on);
    bool curve_shown(Curve curve) const;
    void show_curve(Curve curve, bool shown);
    void show_plot(Plot plot);
    Plot plot_in_front() const;

    // What the timer does: when the history changed since the plot in front
    // was last brought up to date, replots it.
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
    // The points of the phase portrait and the section in the plots'
    // coordinates (wrapped angle, rate), in the order of the run.
    std::vector<QPointF> phase_points() const;
    std::vector<QPointF> section_points() const;
    // The image the phase portrait or the section drew last.
    QImage density_image(Plot plot) const;
    // The time plot's curves drawn from every sample instead of one stroke a
    // column: the plain drawing the decimated one is measured against.
    void set_plain_drawing(bool plain);
    QString section_caption() const;
    // The Divergence tab: the points it plots (t, log10 distance) and
    // (t, lambda), and its caption.
    std::vector<QPointF> divergence_points(bool lambda) const;
    QString divergence_caption() const;
    // The Modes tab: its table's rows (omega of each mode), the chosen mode
    // (from 0), the shape plotted, the stability line and the amplitude's
    // text; "Start in this mode" as its button does.
    std::vector<double> listed_frequencies() const;
    int chosen_mode() const;
    void choose_mode(int k);
    std::vector<double> plotted_shape() const;
    QString modes_caption() const;
    QString stability_line() const;
    void set_mode_amplitude(const QString& degrees);
    void start_in_chosen_mode();
    QTabWidget* tabs() const { return tabs_; }
    // The replots done so far.
    std::uint64_t replots() const { return replots_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class GraphTab;
    friend class TimeTab;
    friend class PhaseTab;
    friend class SectionTab;
    friend class DivergenceTab;
    friend class ModesTab;

    GraphTab& tab(Plot plot) const { return *tabs_of_[static_cast<std::size_t>(plot)]; }
    QWidget* plot_buttons(Plot which, QCustomPlot* plot);
    void sync_pendulums();
    void sync_frequency();
    void invalidate();
    void follow(Plot plot);
    void save_with_dialog(Plot plot);
    void update_labels();

    GraphSource& source_;
    QTabWidget* tabs_ = nullptr;
    QTimer* timer_ = nullptr;
    QLabel* pendulum_label_ = nullptr;
    QSpinBox* pendulum_box_ = nullptr;
    QComboBox* centre_box_ = nullptr;
    std::vector<std::unique_ptr<GraphTab>> tabs_of_;

    int pendulum_ = -1;  // -1: the last, until the user picks
    int pendulums_ = 0;
    bool hamilton_shown_ = false;
    std::array<bool, kPlots> following_{true, true, true, true, true};
    // What each plot was last drawn from: the history's change counter (a
    // value no history reaches when the plot must be redrawn).
    static constexpr std::uint64_t kStale = ~std::uint64_t{0};
    std::array<std::uint64_t, kPlots> seen_{kStale, kStale, kStale, kStale, kStale};
    std::uint64_t replots_ = 0;
    bool saving_ = false;  // drawing into a file
    QString last_folder_;
};

}  // namespace views
