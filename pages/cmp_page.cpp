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

using F = Ui::TForm_Ondivar;
using page::Conversion;
using page::Redraw;

page::Controls controls_of(F& f) {
    return {f.Image_CMP,          f.Panel_CMPAnim,      f.Button_CMPAnim,     f.Button_CMPReset, f.ComboBox_CMPdvdt,
            f.Edit_CMPGravity,    f.Edit_CMPScale,      f.Edit_CMPStep,       f.Edit_CMPWait,
            f.Edit_CMPXAmplitude, f.Edit_CMPXFrequency, f.Edit_CMPYAmplitude, f.Edit_CMPYFrequency,
            f.ComboBox_CMPi,      f.Edit_CMPNumber};
}

// The parameter edits. The per-pendulum ones come first, in the order the
// selector fills them; a mass refreshes the masses the joints carry. Mass
// and length redraw, friction and torques do not.
std::vector<page::Row<CMPSystem>> rows() {
    using S = CMPSystem;
    return page::with_common_rows<S>(
        {
            {&F::Edit_CMPiMass, &S::mass, Conversion::Real, Redraw::Yes, cmp_update_tail_mass},
            {&F::Edit_CMPiLength, &S::length, Conversion::Real, Redraw::Yes},
            {&F::Edit_CMPiFriction, &S::friction},
            {&F::Edit_CMPiTorqueBias, &S::torque_bias},
            {&F::Edit_CMPiTorqueAmplitude, &S::torque_amplitude},
            {&F::Edit_CMPiTorqueFrequency, &S::torque_frequency},
        },
        {&F::Edit_CMPXAmplitude, &F::Edit_CMPXFrequency, &F::Edit_CMPYAmplitude, &F::Edit_CMPYFrequency,
         &F::Edit_CMPGravity, &F::Edit_CMPStep, &F::Edit_CMPScale, &F::Edit_CMPWait});
}

}  // namespace

MultiplePendulumPage::MultiplePendulumPage(Ui::TForm_Ondivar& form, QObject* parent)
    : Page(form, parent, controls_of(form), rows()) {
    using P = MultiplePendulumPage;
    static const Binding<P> table[] = {
        {&F::Button_CMPAnim, &P::Button_CMPAnimClick},
        {&F::Button_CMPReset, &P::Button_CMPResetClick},
        {&F::ComboBox_CMPdvdt, &P::ComboBox_CMPdvdtChange},
        {&P::Timer_CMP, &P::Timer_CMPTimer},
        {&F::Panel_CMPAnim, &P::Panel_CMPAnimResize},
        {&F::Edit_CMPNumber, &P::Edit_CMPNumberReturnPressed},
        {&F::ComboBox_CMPi, &P::ComboBox_CMPiChange},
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
