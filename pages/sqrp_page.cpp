// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/sqrp_page.h"

#include "shell/guard.h"

#include <cmath>

#include "numeric/parallel.h"
#include "shell/crowded_drawing.h"

// Screen y grows downward: with the pivot p0,
//   centre 1 = p0 + l1 px (sin th1, cos th1),
//   hinge k  = p0 + d_k px (sin(th1 + a_k), cos(th1 + a_k)),
//   centre k = hinge k + l_k px (sin th_k, cos th_k),   k = 2..N.
// p holds the hinges in 0..N-1 and the centres in N..2N-1.
template <class S>
void ParallelFigure<S>::place(std::span<Point> p, double px) const {
    const int n = s.number;
    const double theta1 = s.state[0];
    const Point pivot = p[0];
    p[static_cast<std::size_t>(n)] = {pivot.x + s.length[0] * px * std::sin(theta1),
                                      pivot.y + s.length[0] * px * std::cos(theta1)};
    // Thousands of pendulums are placed in blocks at once on several cores.
    parallel_blocks(1, n, 1024, [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const double beta = theta1 + s.angle[i];
            const double theta = s.state[i];
            const Point hinge = {pivot.x + s.distance[i] * px * std::sin(beta),
                                 pivot.y + s.distance[i] * px * std::cos(beta)};
            p[static_cast<std::size_t>(i)] = hinge;
            p[static_cast<std::size_t>(n + i)] = {hinge.x + s.length[i] * px * std::sin(theta),
                                                  hinge.y + s.length[i] * px * std::cos(theta)};
        }
    });
}

// Pendulum 1's star, then each carried pendulum from the pivot through its
// hinge to its centre of mass.
// The pivot to centre 1, the pivot to every further pendulum's hinge, and
// every hinge to its centre; with thousands of pendulums most of the
// pivot-to-hinge segments join the same two pixels as the one before and are
// drawn once.
template <class S>
void ParallelFigure<S>::lines(Canvas& canvas) const {
    DistinctSegments segments(2 * static_cast<std::size_t>(s.number));
    const Point pivot = s.hinge_points[0];
    segments.add(pivot, s.center_points[0]);
    for (int i = 1; i < s.number; ++i) segments.add(pivot, s.hinge_points[i]);
    for (int i = 1; i < s.number; ++i) segments.add(s.hinge_points[i], s.center_points[i]);
    segments.draw(canvas);
}

template <class S>
void ParallelFigure<S>::circles(Canvas& canvas, double px) const {
    CircleRun run(canvas);
    for (int i = 0; i < s.number; ++i) run.draw(s.center_points[i], 0.04 * s.mass[i] * px);
}

template struct ParallelFigure<SQRPSystem>;
template struct ParallelFigure<SMRPSystem>;

template <class S>
ParallelPage<S>::ParallelPage(QWidget& form, QObject* parent, const page::Controls& controls,
                              const ParallelEdits& edits, QTabWidget* pair_control, QWidget* pair_tab)
    : page::Page<ParallelFigure<S>>(form, parent, controls, parallel_rows<S>(edits)),
      pair_control_(pair_control),
      pair_tab_(pair_tab) {}

template <class S>
void ParallelPage<S>::select_pendulum() {
    const std::optional<int> s = this->show_selected();
    pair_control_->setTabEnabled(pair_control_->indexOf(pair_tab_), s && *s != 0);
}

template class ParallelPage<SQRPSystem>;
template class ParallelPage<SMRPSystem>;

namespace {

page::Controls controls_of(QWidget& f) {
    return page::find_controls(f, {"Image_SQRP", "Panel_SQRPAnim", "Button_SQRPAnim", "Button_SQRPReset",
                                    "ComboBox_SQRPdvdt", "Edit_SQRPGravity", "Edit_SQRPScale", "Edit_SQRPStep",
                                    "Edit_SQRPWait", "Edit_SQRPXAmplitude", "Edit_SQRPXFrequency",
                                    "Edit_SQRPYAmplitude", "Edit_SQRPYFrequency", "ComboBox_SQRPi"});
}

const ParallelEdits kEdits = {
    "Edit_SQRPiMass",
    "Edit_SQRPiLength",
    "Edit_SQRP1iDistance",
    "Edit_SQRP1iAngle",
    "Edit_SQRPiInertia",
    "Edit_SQRPiFriction",
    "Edit_SQRPiTorqueBias",
    "Edit_SQRPiTorqueAmplitude",
    "Edit_SQRPiTorqueFrequency",
    {"Edit_SQRPXAmplitude", "Edit_SQRPXFrequency", "Edit_SQRPYAmplitude", "Edit_SQRPYFrequency",
     "Edit_SQRPGravity", "Edit_SQRPStep", "Edit_SQRPScale", "Edit_SQRPWait"},
};

}  // namespace

ParallelQuadruplePendulumPage::ParallelQuadruplePendulumPage(QWidget& form, QObject* parent)
    : ParallelPage(form, parent, controls_of(form), kEdits, page::control<QTabWidget>(form, "PageControl_SQRP1i"),
                   page::control<QWidget>(form, "TabSheet_SQRP1i")) {
    using P = ParallelQuadruplePendulumPage;
    static const Binding<P> table[] = {
        {"Button_SQRPAnim", &P::Button_SQRPAnimClick},     {"Button_SQRPReset", &P::Button_SQRPResetClick},
        {"ComboBox_SQRPdvdt", &P::ComboBox_SQRPdvdtChange}, {"ComboBox_SQRPi", &P::ComboBox_SQRPiChange},
        {&P::Timer_SQRP, &P::Timer_SQRPTimer},               {"Panel_SQRPAnim", &P::Panel_SQRPAnimResize},
    };
    guarded([this] {
        ComboBox_SQRPiChange(nullptr);
        construct();
    });
    bind<P>(table, {&P::Image_SQRPMouseDown, &P::Image_SQRPMouseMove, &P::Image_SQRPMouseUp});
}

void ParallelQuadruplePendulumPage::Button_SQRPAnimClick(QObject*) { toggle_timer(); }
void ParallelQuadruplePendulumPage::Button_SQRPResetClick(QObject* sender) { reset(sender); }
void ParallelQuadruplePendulumPage::ComboBox_SQRPdvdtChange(QObject* sender) { choose_form(sender); }
void ParallelQuadruplePendulumPage::ComboBox_SQRPiChange(QObject*) { select_pendulum(); }
void ParallelQuadruplePendulumPage::Timer_SQRPTimer(QObject* sender) { tick(sender); }
void ParallelQuadruplePendulumPage::Panel_SQRPAnimResize(QObject* sender) { resize(sender); }

void ParallelQuadruplePendulumPage::Image_SQRPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                                        int x, int y) {
    press(button, x, y);
}

void ParallelQuadruplePendulumPage::Image_SQRPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void ParallelQuadruplePendulumPage::Image_SQRPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    release();
}
