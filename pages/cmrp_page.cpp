// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/cmrp_page.h"

#include "shell/guard.h"

#include <cmath>

#include "shell/crowded_drawing.h"

// Screen y downward: a pendulum's centre of mass lies l_i px from its hinge
// along its angle, the next hinge d_i px from it along the angle plus the
// hinge angle,
//   C_i = H_i + l_i px (sin th_i, cos th_i),
//   H_{i+1} = H_i + d_i px (sin(th_i + a_i), cos(th_i + a_i)).
// p holds the N hinges, then the N centres.
void CMRPFigure::place(std::span<Point> p, double px) const {
    const int n = s.number;
    for (int i = 0; i < n; ++i) {
        const double theta = s.state[i];
        const Point hinge = p[static_cast<std::size_t>(i)];
        p[static_cast<std::size_t>(n + i)] = {hinge.x + s.length[i] * px * std::sin(theta),
                                              hinge.y + s.length[i] * px * std::cos(theta)};
        if (i + 1 < n) {
            const double towards = theta + s.angle[i];
            p[static_cast<std::size_t>(i) + 1] = {hinge.x + s.distance[i] * px * std::sin(towards),
                                                  hinge.y + s.distance[i] * px * std::cos(towards)};
        }
    }
}

// One polyline through the hinges (nothing for a single pendulum), then each
// body from its hinge to its centre of mass.
// The polyline through the hinges and every hinge's line to its centre,
// drawn as their distinct segments: a long chain puts many on one pixel.
void CMRPFigure::lines(Canvas& canvas) const {
    DistinctSegments segments(2 * static_cast<std::size_t>(s.number));
    for (int i = 1; i < s.number; ++i) segments.add(s.hinge_points[i - 1], s.hinge_points[i]);
    for (int i = 0; i < s.number; ++i) segments.add(s.hinge_points[i], s.center_points[i]);
    segments.draw(canvas);
}

void CMRPFigure::circles(Canvas& canvas, double px) const {
    CircleRun run(canvas);
    for (int i = 0; i < s.number; ++i) run.draw(s.center_points[i], s.mass[i] * px * 0.02 * s.number);
}

namespace {

using page::Conversion;
using page::Redraw;

page::Controls controls_of(QWidget& f) {
    return page::find_controls(f, {"Image_CMRP", "Panel_CMRPAnim", "Button_CMRPAnim", "Button_CMRPReset",
                                    "ComboBox_CMRPdvdt", "Edit_CMRPGravity", "Edit_CMRPScale", "Edit_CMRPStep",
                                    "Edit_CMRPWait", "Edit_CMRPXAmplitude", "Edit_CMRPXFrequency",
                                    "Edit_CMRPYAmplitude", "Edit_CMRPYFrequency", "ComboBox_CMRPi",
                                    "Edit_CMRPNumber"});
}

// A new mass changes what every hinge above it carries, and through that the
// diagonal of the mass matrix.
void update_mass_caches(CMRPSystem* s) {
    cmrp_update_tail_mass(s);
    cmrp_update_mass_diagonal(s);
}

// The parameter edits. The per-pendulum and pair ones come first, in the
// order the selector fills them, the angle in degrees. What shapes a body or
// where the next one hangs redraws and refreshes the caches it enters;
// friction and torques do neither.
std::vector<page::Row<CMRPSystem>> rows() {
    using S = CMRPSystem;
    return page::with_common_rows<S>(
        {
            {"Edit_CMRPiMass", &S::mass, Conversion::Real, Redraw::Yes, update_mass_caches},
            {"Edit_CMRPiLength", &S::length, Conversion::Real, Redraw::Yes, cmrp_update_mass_diagonal},
            {"Edit_CMRPi1Distance", &S::distance, Conversion::Real, Redraw::Yes, cmrp_update_mass_diagonal},
            {"Edit_CMRPi1Angle", &S::angle, Conversion::Degrees, Redraw::Yes},
            {"Edit_CMRPiInertia", &S::inertia, Conversion::Real, Redraw::Yes, cmrp_update_mass_diagonal},
            {"Edit_CMRPiFriction", &S::friction},
            {"Edit_CMRPiTorqueBias", &S::torque_bias},
            {"Edit_CMRPiTorqueAmplitude", &S::torque_amplitude},
            {"Edit_CMRPiTorqueFrequency", &S::torque_frequency},
        },
        {"Edit_CMRPXAmplitude", "Edit_CMRPXFrequency", "Edit_CMRPYAmplitude", "Edit_CMRPYFrequency",
         "Edit_CMRPGravity", "Edit_CMRPStep", "Edit_CMRPScale", "Edit_CMRPWait"});
}

}  // namespace

MultipleRigidPendulumPage::MultipleRigidPendulumPage(QWidget& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = MultipleRigidPendulumPage;
    static const Binding<P> table[] = {
        {"Button_CMRPAnim", &P::Button_CMRPAnimClick},
        {"Button_CMRPReset", &P::Button_CMRPResetClick},
        {"ComboBox_CMRPdvdt", &P::ComboBox_CMRPdvdtChange},
        {&P::Timer_CMRP, &P::Timer_CMRPTimer},
        {"Panel_CMRPAnim", &P::Panel_CMRPAnimResize},
        {"Edit_CMRPNumber", &P::Edit_CMRPNumberReturnPressed},
        {"ComboBox_CMRPi", &P::ComboBox_CMRPiChange},
    };
    // The number comes first: nothing can be drawn before the chain has its
    // positions.
    guarded([this] {
        Edit_CMRPNumberReturnPressed(nullptr);
        ComboBox_CMRPiChange(nullptr);
        construct();
    });
    bind<P>(table, {&P::Image_CMRPMouseDown, &P::Image_CMRPMouseMove, &P::Image_CMRPMouseUp});
}

void MultipleRigidPendulumPage::Button_CMRPAnimClick(QObject*) { toggle_timer(); }
void MultipleRigidPendulumPage::Button_CMRPResetClick(QObject* sender) { reset(sender); }
void MultipleRigidPendulumPage::ComboBox_CMRPdvdtChange(QObject* sender) { choose_form(sender); }
void MultipleRigidPendulumPage::Timer_CMRPTimer(QObject* sender) { tick(sender); }
void MultipleRigidPendulumPage::Panel_CMRPAnimResize(QObject* sender) { resize(sender); }

void MultipleRigidPendulumPage::Image_CMRPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                                    int y) {
    press(button, x, y);
}

void MultipleRigidPendulumPage::Image_CMRPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void MultipleRigidPendulumPage::Image_CMRPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    release();
}

void MultipleRigidPendulumPage::Edit_CMRPNumberReturnPressed(QObject* sender) {
    commit_number(sender, kCMRPMaxNumber, cmrp_set_number);
}

// The pair tab edits where the next pendulum hangs: the last one carries
// none, so the tab is off while it is selected, and on for every other item,
// "pendulum #*" included.
void MultipleRigidPendulumPage::ComboBox_CMRPiChange(QObject*) {
    const std::optional<int> s = show_selected();
    QTabWidget* pair = page::control<QTabWidget>(form_, "PageControl_CMRPi1");
    QWidget* last = page::control<QWidget>(form_, "TabSheet_CMRPi1");
    pair->setTabEnabled(pair->indexOf(last), !(s && *s == system.number - 1));
}
