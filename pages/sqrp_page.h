// SPDX-License-Identifier: GPL-3.0-or-later
// The "Parallel-Quadruple Pendulum" page, and what it shares with the
// "Parallel-Multiple Pendulum" page: the figure of a parallel rigid pendulum,
// the table of its parameter edits and the pendulum selector. Pendulum 1 is
// drawn as a star from the pivot, one line to its centre of mass and one to
// each carried pendulum's hinge; each carried pendulum as a line from its
// hinge to its centre of mass. Every pendulum is grabbed at its centre of
// mass and turns about its own hinge (pendulum 1 about the pivot).
#pragma once

#include "shell/page.h"
#include "models/parallel_model.h"

#include <QTabWidget>

// Screen positions of a parallel pendulum record S (SQRPSystem or
// SMRPSystem) with N = number: hinge_points[0] is the pivot, hinge_points[k-1]
// pendulum k's hinge on pendulum 1, center_points[k-1] pendulum k's centre of
// mass; a circle of radius 0.04 m_k px marks each centre of mass.
template <class S>
struct ParallelFigure {
    using System = S;
    S& s;

    double pixel_factor() const { return 0.25; }
    // The N hinges (the pivot first), then the N centres of mass.
    int points() const { return 2 * s.number; }
    Point& point(int i) { return i < s.number ? s.hinge_points[i] : s.center_points[i - s.number]; }
    void place(std::span<Point> p, double px) const;
    void lines(Canvas& canvas) const;
    void circles(Canvas& canvas, double px) const;
    int bodies() const { return s.number; }
    Point body(int k) const { return s.center_points[k - 1]; }
    Point joint(int k) const { return s.hinge_points[k - 1]; }
    // The trail view follows the carried
    // pendulums' centres of mass (of pendulum 1 when it carries none). Of
    // many carried pendulums, at most kMostTrails chosen evenly are traced,
    // so that the trails cost a tick no more at 10,000 pendulums than at a
    // few hundred.
    static constexpr int kMostTrails = 200;
    void trail(std::vector<Point>& out) const {
        const int carried = s.number - 1;
        if (carried < 1) {
            out.push_back(s.center_points[0]);
            return;
        }
        const int traced = std::min(carried, kMostTrails);
        for (int j = 0; j < traced; ++j) out.push_back(s.center_points[1 + static_cast<long>(j) * carried / traced]);
    }
};

extern template struct ParallelFigure<SQRPSystem>;
extern template struct ParallelFigure<SMRPSystem>;

// The edits of one parallel page: the nine per-pendulum ones, then those of
// the "miscellaneous" and "excitation" tabs.
struct ParallelEdits {
    const char* mass;
    const char* length;
    const char* distance;
    const char* angle;
    const char* inertia;
    const char* friction;
    const char* torque_bias;
    const char* torque_amplitude;
    const char* torque_frequency;
    page::CommonEdits common;
};

// The parameter edits of a parallel page. The per-pendulum rows come in the
// order the selector fills them; what shapes the bodies and where they hang
// redraws (the hinge angle in degrees), friction and torques do not.
template <class S>
std::vector<page::Row<S>> parallel_rows(const ParallelEdits& e) {
    using page::Conversion;
    using page::Redraw;
    return page::with_common_rows<S>(
        {
            {e.mass, &S::mass, Conversion::Real, Redraw::Yes},
            {e.length, &S::length, Conversion::Real, Redraw::Yes},
            {e.distance, &S::distance, Conversion::Real, Redraw::Yes},
            {e.angle, &S::angle, Conversion::Degrees, Redraw::Yes},
            {e.inertia, &S::inertia, Conversion::Real, Redraw::Yes},
            {e.friction, &S::friction},
            {e.torque_bias, &S::torque_bias},
            {e.torque_amplitude, &S::torque_amplitude},
            {e.torque_frequency, &S::torque_frequency},
        },
        e.common);
}

// What the two parallel pages share beyond the framework: the figure, the
// rows and the selector, whose pair tab ("pendulum #1 and #i") is enabled
// exactly when a pendulum other than pendulum 1, or all of them, is chosen.
template <class S>
class ParallelPage : public page::Page<ParallelFigure<S>> {
protected:
    ParallelPage(QWidget& form, QObject* parent, const page::Controls& controls, const ParallelEdits& edits,
                 QTabWidget* pair_control, QWidget* pair_tab);

    // The selector's handler: the per-pendulum edits show the chosen
    // pendulum ("pendulum #*" leaves them as they are); the record is not
    // touched and nothing is redrawn.
    void select_pendulum();

private:
    QTabWidget* const pair_control_;
    QWidget* const pair_tab_;
};

extern template class ParallelPage<SQRPSystem>;
extern template class ParallelPage<SMRPSystem>;

class ParallelQuadruplePendulumPage : public ParallelPage<SQRPSystem> {
public:
    ParallelQuadruplePendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_SQRP = timer();

    void Button_SQRPAnimClick(QObject* sender);
    void Button_SQRPResetClick(QObject* sender);
    void ComboBox_SQRPdvdtChange(QObject* sender);
    void ComboBox_SQRPiChange(QObject* sender);
    void Timer_SQRPTimer(QObject* sender);
    void Panel_SQRPAnimResize(QObject* sender);
    void Image_SQRPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_SQRPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_SQRPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
};
