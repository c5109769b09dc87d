// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/cmp_page.h"

#include "shell/guard.h"

#include <cmath>

#include "shell/crowded_drawing.h"

// Bob i hangs from the point above it along its own angle, screen y downward:
// p[i + 1] = p[i] + l_i px (sin th_i, cos th_i).
void CMPFigure::place(std::span<Point> p, double px) const {
    for (int i = 0; i < s.number; ++i) {
        const double theta = s.state[i];
        const Point above = p[static_cast<std::size_t>(i)];
        p[static_cast<std::size_t>(i) + 1] = {above.x + s.length[i] * px * std::sin(theta),
                                              above.y + s.length[i] * px * std::cos(theta)};
    }
}

// One polyline from the pivot through every bob.
// One polyline through the pivot and the bobs, drawn as its distinct
// segments: a long chain puts many bobs on one pixel.
void CMPFigure::lines(Canvas& canvas) const {
    DistinctSegments segments(static_cast<std::size_t>(s.number));
    for (int i = 1; i <= s.number; ++i) segments.add(s.positions[i - 1], s.positions[i]);
    segments.draw(canvas);
}

void CMPFigure::circles(Canvas& canvas, double px) const {
    CircleRun run(canvas);
    for (int i = 0; i < s.number; ++i) run.draw(s.positions[i + 1], 0.02 * s.number * s.mass[i] * px);
}

namespace {

using page::Conversion;
using page::Redraw;

page::Controls controls_of(QWidget& f) {
    return page::find_controls(f, {"Image_CMP", "Panel_CMPAnim", "Button_CMPAnim", "Button_CMPReset",
                                    "ComboBox_CMPdvdt", "Edit_CMPGravity", "Edit_CMPScale", "Edit_CMPStep",
                                    "Edit_CMPWait", "Edit_CMPXAmplitude", "Edit_CMPXFrequency",
                                    "Edit_CMPYAmplitude", "Edit_CMPYFrequency", "ComboBox_CMPi", "Edit_CMPNumber"});
}

// The parameter edits. The per-pendulum ones come first, in the order the
// selector fills them; a mass refreshes the masses the joints carry. Mass
// and length redraw, friction and torques do not.
std::vector<page::Row<CMPSystem>> rows() {
    using S = CMPSystem;
    return page::with_common_rows<S>(
        {
            {"Edit_CMPiMass", &S::mass, Conversion::Real, Redraw::Yes, cmp_update_tail_mass},
            {"Edit_CMPiLength", &S::length, Conversion::Real, Redraw::Yes},
            {"Edit_CMPiFriction", &S::friction},
            {"Edit_CMPiTorqueBias", &S::torque_bias},
            {"Edit_CMPiTorqueAmplitude", &S::torque_amplitude},
            {"Edit_CMPiTorqueFrequency", &S::torque_frequency},
        },
        {"Edit_CMPXAmplitude", "Edit_CMPXFrequency", "Edit_CMPYAmplitude", "Edit_CMPYFrequency",
         "Edit_CMPGravity", "Edit_CMPStep", "Edit_CMPScale", "Edit_CMPWait"});
}

}  // namespace

MultiplePendulumPage::MultiplePendulumPage(QWidget& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = MultiplePendulumPage;
    static const Binding<P> table[] = {
        {"Button_CMPAnim", &P::Button_CMPAnimClick},
        {"Button_CMPReset", &P::Button_CMPResetClick},
        {"ComboBox_CMPdvdt", &P::ComboBox_CMPdvdtChange},
        {&P::Timer_CMP, &P::Timer_CMPTimer},
        {"Panel_CMPAnim", &P::Panel_CMPAnimResize},
        {"Edit_CMPNumber", &P::Edit_CMPNumberReturnPressed},
        {"ComboBox_CMPi", &P::ComboBox_CMPiChange},
    };
    // The number comes first: nothing can be drawn before the chain has its
    // positions.
    guarded([this] {
        Edit_CMPNumberReturnPressed(nullptr);
        ComboBox_CMPiChange(nullptr);
        construct();
    });
    bind<P>(table, {&P::Image_CMPMouseDown, &P::Image_CMPMouseMove, &P::Image_CMPMouseUp});
}

void MultiplePendulumPage::Button_CMPAnimClick(QObject*) { toggle_timer(); }
void MultiplePendulumPage::Button_CMPResetClick(QObject* sender) { reset(sender); }
void MultiplePendulumPage::ComboBox_CMPdvdtChange(QObject* sender) { choose_form(sender); }
void MultiplePendulumPage::Timer_CMPTimer(QObject* sender) { tick(sender); }

// The picture is the same whoever asks for it: the redraw has no sender.
void MultiplePendulumPage::Panel_CMPAnimResize(QObject*) { resize(nullptr); }

void MultiplePendulumPage::Image_CMPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                              int y) {
    press(button, x, y);
}

void MultiplePendulumPage::Image_CMPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void MultiplePendulumPage::Image_CMPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    release();
}

void MultiplePendulumPage::Edit_CMPNumberReturnPressed(QObject* sender) {
    commit_number(sender, kCMPMaxNumber, cmp_set_number);
}

void MultiplePendulumPage::ComboBox_CMPiChange(QObject*) { show_selected(); }
