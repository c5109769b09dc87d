// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/drp_page.h"

#include "shell/guard.h"

#include <cmath>

void DRPFigure::place(std::span<Point> p, double px) const {
    const double theta1 = s.state[0];
    const double theta2 = s.state[1];
    const Point pivot = p[0];
    p[1] = {pivot.x + s.length1 * px * std::sin(theta1), pivot.y + s.length1 * px * std::cos(theta1)};
    p[2] = {pivot.x + s.distance * px * std::sin(theta1 + s.angle),
            pivot.y + s.distance * px * std::cos(theta1 + s.angle)};
    p[3] = {p[2].x + s.length2 * px * std::sin(theta2), p[2].y + s.length2 * px * std::cos(theta2)};
}

void DRPFigure::lines(Canvas& canvas) const {
    page::move_to(canvas, s.pivot_pos);
    page::line_to(canvas, s.center1_pos);
    page::move_to(canvas, s.pivot_pos);
    page::line_to(canvas, s.hinge_pos);
    page::line_to(canvas, s.center2_pos);
}

void DRPFigure::circles(Canvas& canvas, double px) const {
    page::circle(canvas, s.center1_pos, s.mass1 * px * 0.02 * 2);
    page::circle(canvas, s.center2_pos, s.mass2 * px * 0.02 * 2);
}

namespace {

using F = Ui::TForm_Ondivar;
using page::Conversion;
using page::Redraw;

page::Controls controls_of(F& f) {
    return {f.Image_DRP,          f.Panel_DRPAnim,      f.Button_DRPAnim,     f.Button_DRPReset, f.ComboBox_DRPdvdt,
            f.Edit_DRPGravity,    f.Edit_DRPScale,      f.Edit_DRPStep,       f.Edit_DRPWait,
            f.Edit_DRPXAmplitude, f.Edit_DRPXFrequency, f.Edit_DRPYAmplitude, f.Edit_DRPYFrequency};
}

// The parameter edits, in the order the page fills them: what shapes the
// bodies and where body 2 hangs redraws (the angle in degrees), friction and
// torques do not.
std::vector<page::Row<DRPSystem>> rows() {
    using S = DRPSystem;
    return page::with_common_rows<S>(
        {
            {&F::Edit_DRP1Mass, &S::mass1, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP2Mass, &S::mass2, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP1Length, &S::length1, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP2Length, &S::length2, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP12Distance, &S::distance, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP12Angle, &S::angle, Conversion::Degrees, Redraw::Yes},
            {&F::Edit_DRP1Inertia, &S::inertia1, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP2Inertia, &S::inertia2, Conversion::Real, Redraw::Yes},
            {&F::Edit_DRP1Friction, &S::friction1},
            {&F::Edit_DRP2Friction, &S::friction2},
            {&F::Edit_DRP1TorqueBias, &S::torque_bias1},
            {&F::Edit_DRP1TorqueAmplitude, &S::torque_amplitude1},
            {&F::Edit_DRP1TorqueFrequency, &S::torque_frequency1},
            {&F::Edit_DRP2TorqueBias, &S::torque_bias2},
            {&F::Edit_DRP2TorqueAmplitude, &S::torque_amplitude2},
            {&F::Edit_DRP2TorqueFrequency, &S::torque_frequency2},
        },
        {&F::Edit_DRPXAmplitude, &F::Edit_DRPXFrequency, &F::Edit_DRPYAmplitude, &F::Edit_DRPYFrequency,
         &F::Edit_DRPGravity, &F::Edit_DRPStep, &F::Edit_DRPScale, &F::Edit_DRPWait});
}

}  // namespace

DoubleRigidPendulumPage::DoubleRigidPendulumPage(Ui::TForm_Ondivar& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = DoubleRigidPendulumPage;
    static const Binding<P> table[] = {
        {&F::Button_DRPAnim, &P::Button_DRPAnimClick},     {&F::Button_DRPReset, &P::Button_DRPResetClick},
        {&F::ComboBox_DRPdvdt, &P::ComboBox_DRPdvdtChange}, {&P::Timer_DRP, &P::Timer_DRPTimer},
        {&F::Panel_DRPAnim, &P::Panel_DRPAnimResize},
    };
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
