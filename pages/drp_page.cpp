// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/drp_page.h"

#include "shell/guard.h"

#include <cmath>

// Places and draws a two-body pendulum and connects a form's widgets to the shared page framework.
// DRPFigure works on a reference to the system record: place derives points from the first one in
// the span, while lines and circles read the positions kept in the record, so those must be
// current before drawing. The page's constructor hands the controls and the parameter rows to the
// base Page, then runs construct() and binds the handlers, which forward to base methods.
void DRPFigure::place(std::span<Point> p, double px) const {
    const double theta1 = s.state[0];
    const double theta2 = s.state[1];
    // The pivot is input: the caller sets p[0] and provides room for four points.
    const Point pivot = p[0];
    // Angles are measured from the downward vertical and screen y grows downward: length1 = 2 at
    // px = 50 and theta1 = 0 puts the centre 100 below the pivot.
    p[1] = {pivot.x + s.length1 * px * std::sin(theta1), pivot.y + s.length1 * px * std::cos(theta1)};
    // The hinge is fixed in body 1, so its direction is theta1 plus a constant angle.
    p[2] = {pivot.x + s.distance * px * std::sin(theta1 + s.angle),
            pivot.y + s.distance * px * std::cos(theta1 + s.angle)};
    // theta2 is absolute, so theta1 is not added; p[2] must be set first.
    p[3] = {p[2].x + s.length2 * px * std::sin(theta2), p[2].y + s.length2 * px * std::cos(theta2)};
}

void DRPFigure::lines(Canvas& canvas) const {
    page::move_to(canvas, s.pivot_pos);
    page::line_to(canvas, s.center1_pos);
    // Without this second move the next line would start at centre 1 instead of the pivot.
    page::move_to(canvas, s.pivot_pos);
    page::line_to(canvas, s.hinge_pos);
    page::line_to(canvas, s.center2_pos);
}

void DRPFigure::circles(Canvas& canvas, double px) const {
    // The size is linear in the mass: mass 3 at px = 100 gives 12.
    page::circle(canvas, s.center1_pos, s.mass1 * px * 0.02 * 2);
    page::circle(canvas, s.center2_pos, s.mass2 * px * 0.02 * 2);
}

namespace {

using page::Conversion;
using page::Redraw;

page::Controls controls_of(QWidget& f) {
    return page::find_controls(f, {"Image_DRP", "Panel_DRPAnim", "Button_DRPAnim", "Button_DRPReset",
                                    "ComboBox_DRPdvdt", "Edit_DRPGravity", "Edit_DRPScale", "Edit_DRPStep",
                                    "Edit_DRPWait", "Edit_DRPXAmplitude", "Edit_DRPXFrequency",
                                    "Edit_DRPYAmplitude", "Edit_DRPYFrequency"});
}

// The parameter edits, in the order the page fills them: what shapes the
// bodies and where body 2 hangs redraws (the angle in degrees), friction and
// torques do not.
std::vector<page::Row<DRPSystem>> rows() {
    using S = DRPSystem;
    // The record keeps the angle in radians, as place passes it straight to sin and cos; rows with
    // two entries take the defaults of Row.
    return page::with_common_rows<S>(
        {
            {"Edit_DRP1Mass", &S::mass1, Conversion::Real, Redraw::Yes},
            {"Edit_DRP2Mass", &S::mass2, Conversion::Real, Redraw::Yes},
            {"Edit_DRP1Length", &S::length1, Conversion::Real, Redraw::Yes},
            {"Edit_DRP2Length", &S::length2, Conversion::Real, Redraw::Yes},
            {"Edit_DRP12Distance", &S::distance, Conversion::Real, Redraw::Yes},
            {"Edit_DRP12Angle", &S::angle, Conversion::Degrees, Redraw::Yes},
            {"Edit_DRP1Inertia", &S::inertia1, Conversion::Real, Redraw::Yes},
            {"Edit_DRP2Inertia", &S::inertia2, Conversion::Real, Redraw::Yes},
            {"Edit_DRP1Friction", &S::friction1},
            {"Edit_DRP2Friction", &S::friction2},
            {"Edit_DRP1TorqueBias", &S::torque_bias1},
            {"Edit_DRP1TorqueAmplitude", &S::torque_amplitude1},
            {"Edit_DRP1TorqueFrequency", &S::torque_frequency1},
            {"Edit_DRP2TorqueBias", &S::torque_bias2},
            {"Edit_DRP2TorqueAmplitude", &S::torque_amplitude2},
            {"Edit_DRP2TorqueFrequency", &S::torque_frequency2},
        },
        {"Edit_DRPXAmplitude", "Edit_DRPXFrequency", "Edit_DRPYAmplitude", "Edit_DRPYFrequency",
         "Edit_DRPGravity", "Edit_DRPStep", "Edit_DRPScale", "Edit_DRPWait"});
}

}  // namespace

DoubleRigidPendulumPage::DoubleRigidPendulumPage(QWidget& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = DoubleRigidPendulumPage;
    // The timer is found through a member pointer, the widgets by name.
    static const Binding<P> table[] = {
        {"Button_DRPAnim", &P::Button_DRPAnimClick},     {"Button_DRPReset", &P::Button_DRPResetClick},
        {"ComboBox_DRPdvdt", &P::ComboBox_DRPdvdtChange}, {&P::Timer_DRP, &P::Timer_DRPTimer},
        {"Panel_DRPAnim", &P::Panel_DRPAnimResize},
    };
    // construct() runs before bind, so the handlers in the table are not yet connected by it.
    guarded([this] { construct(); });
    bind<P>(table, {&P::Image_DRPMouseDown, &P::Image_DRPMouseMove, &P::Image_DRPMouseUp});
}

void DoubleRigidPendulumPage::Button_DRPAnimClick(QObject*) { toggle_timer(); }
void DoubleRigidPendulumPage::Button_DRPResetClick(QObject* sender) { reset(sender); }
void DoubleRigidPendulumPage::ComboBox_DRPdvdtChange(QObject* sender) { choose_form(sender); }
void DoubleRigidPendulumPage::Timer_DRPTimer(QObject* sender) { tick(sender); }
void DoubleRigidPendulumPage::Panel_DRPAnimResize(QObject* sender) { resize(sender); }

void DoubleRigidPendulumPage::Image_DRPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                                 int y) {
    press(button, x, y);
}

void DoubleRigidPendulumPage::Image_DRPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void DoubleRigidPendulumPage::Image_DRPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    release();
}
