// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/dp_page.h"

#include "shell/guard.h"

#include <cmath>

// Works outward from p[0], which the caller must already have set to the pivot: p[2] is built on
// p[1], so the two lines cannot be swapped. Both angles are measured from the downward vertical,
// so theta2 is not added to theta1. Screen y grows downward, hence the plus before the cosine:
// with px = 100, length1 = 1 and theta1 = 0, bob 1 lands 100 pixels below the pivot; at pi/2 it
// lands 100 to its right. p needs three entries, in the order point() uses.
void DPFigure::place(std::span<Point> p, double px) const {
    const double theta1 = s.state[0];
    const double theta2 = s.state[1];
    p[1] = {p[0].x + s.length1 * px * std::sin(theta1), p[0].y + s.length1 * px * std::cos(theta1)};
    p[2] = {p[1].x + s.length2 * px * std::sin(theta2), p[1].y + s.length2 * px * std::cos(theta2)};
}

// Reads the positions held in the record, not angles, so they must have been placed beforehand.
// Each line starts where the last ended, so the calls must run from the pivot outward.
void DPFigure::lines(Canvas& canvas) const {
    page::move_to(canvas, s.pivot_pos);
    page::line_to(canvas, s.bob1_pos);
    page::line_to(canvas, s.bob2_pos);
}

void DPFigure::circles(Canvas& canvas, double px) const {
    // The factor 2 is the number of bobs, matching the 0.02 N of the chain figures: mass 1.5 at px
    // = 100 gives a radius of 6 pixels.
    page::circle(canvas, s.bob1_pos, s.mass1 * px * 0.02 * 2);
    page::circle(canvas, s.bob2_pos, s.mass2 * px * 0.02 * 2);
}

namespace {

using page::Conversion;
using page::Redraw;

page::Controls controls_of(QWidget& f) {
    // The same thirteen controls, in the same order, that the chain pages list before their
    // selector and number edit.
    return page::find_controls(f, {"Image_DP", "Panel_DPAnim", "Button_DPAnim", "Button_DPReset", "ComboBox_DPdvdt",
                                    "Edit_DPGravity", "Edit_DPScale", "Edit_DPStep", "Edit_DPWait",
                                    "Edit_DPXAmplitude", "Edit_DPXFrequency", "Edit_DPYAmplitude",
                                    "Edit_DPYFrequency"});
}

// The parameter edits, in the order the page fills them: masses and lengths
// redraw, friction and torques do not.
std::vector<page::Row<DPSystem>> rows() {
    using S = DPSystem;
    return page::with_common_rows<S>(
        {
            {"Edit_DP1Mass", &S::mass1, Conversion::Real, Redraw::Yes},
            {"Edit_DP2Mass", &S::mass2, Conversion::Real, Redraw::Yes},
            {"Edit_DP1Length", &S::length1, Conversion::Real, Redraw::Yes},
            {"Edit_DP2Length", &S::length2, Conversion::Real, Redraw::Yes},
            {"Edit_DP1Friction", &S::friction1},
            {"Edit_DP2Friction", &S::friction2},
            {"Edit_DP1TorqueBias", &S::torque_bias1},
            {"Edit_DP1TorqueAmplitude", &S::torque_amplitude1},
            {"Edit_DP1TorqueFrequency", &S::torque_frequency1},
            {"Edit_DP2TorqueBias", &S::torque_bias2},
            {"Edit_DP2TorqueAmplitude", &S::torque_amplitude2},
            {"Edit_DP2TorqueFrequency", &S::torque_frequency2},
        },
        {"Edit_DPXAmplitude", "Edit_DPXFrequency", "Edit_DPYAmplitude", "Edit_DPYFrequency",
         "Edit_DPGravity", "Edit_DPStep", "Edit_DPScale", "Edit_DPWait"});
}

}  // namespace

DoublePendulumPage::DoublePendulumPage(QWidget& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = DoublePendulumPage;
    // Holds pointers to members, not to objects, so one static table serves every instance of the
    // page.
    static const Binding<P> table[] = {
        {"Button_DPAnim", &P::Button_DPAnimClick},   {"Button_DPReset", &P::Button_DPResetClick},
        {"ComboBox_DPdvdt", &P::ComboBox_DPdvdtChange}, {&P::Timer_DP, &P::Timer_DPTimer},
        {"Panel_DPAnim", &P::Panel_DPAnimResize},
    };
    // The record has a fixed pair of bobs, so no number has to be committed before this, as the
    // chain pages must do.
    guarded([this] { construct(); });
    bind<P>(table, {&P::Image_DPMouseDown, &P::Image_DPMouseMove, &P::Image_DPMouseUp});
}

void DoublePendulumPage::Button_DPAnimClick(QObject*) { toggle_timer(); }
void DoublePendulumPage::Button_DPResetClick(QObject* sender) { reset(sender); }
void DoublePendulumPage::ComboBox_DPdvdtChange(QObject* sender) { choose_form(sender); }
void DoublePendulumPage::Timer_DPTimer(QObject* sender) { tick(sender); }
void DoublePendulumPage::Panel_DPAnimResize(QObject* sender) { resize(sender); }

void DoublePendulumPage::Image_DPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    press(button, x, y);
}

void DoublePendulumPage::Image_DPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void DoublePendulumPage::Image_DPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { release(); }
