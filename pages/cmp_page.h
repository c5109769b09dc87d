// SPDX-License-Identifier: GPL-3.0-or-later
// The "Multiple Pendulum" page: a chain of N bobs drawn as one polyline from
// the pivot through every bob, each bob a circle that grows with its mass;
// the pivot and every bob draggable. The number edit chooses N, the selector
// one pendulum or all of them for the per-pendulum edits.
#pragma once

#include "shell/page.h"
#include "models/cmp_model.h"

// Screen positions: positions[0] the pivot, positions[i + 1] the bob of
// pendulum i, hanging length_i px from positions[i]. px is
// min(W, H) x scale / (2N), so a chain of unit rods spans half the shorter
// side at scale 1 (a single pendulum a little less); a bob's circle has radius 0.02 N mass_i px, which keeps its
// size on the screen whatever N is.
struct CMPFigure {
    using System = CMPSystem;
    CMPSystem& s;

    // A single pendulum would hang its bob on the picture's edge, its circle
    // cut in half: it is drawn at 1/2.2 instead of 1/2.
    double pixel_factor() const { return s.number == 1 ? 1.0 / 2.2 : 1.0 / (2 * s.number); }
    // The pivot, then the N bobs.
    int points() const { return s.number + 1; }
    Point& point(int i) { return s.positions[i]; }
    void place(std::span<Point> p, double px) const;
    void lines(Canvas& canvas) const;
    void circles(Canvas& canvas, double px) const;
    int bodies() const { return s.number; }
    // Target k is the bob of pendulum k - 1 ...
    Point body(int k) const { return s.positions[k]; }
    // ... which turns about the point it hangs on: the bob above, or the
    // pivot for k = 1.
    Point joint(int k) const { return s.positions[k - 1]; }
    // The trail view follows the last bob.
    void trail(std::vector<Point>& out) const { out.push_back(s.positions[s.number]); }
};

class MultiplePendulumPage : public page::Page<CMPFigure> {
public:
    MultiplePendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_CMP = timer();

    void Button_CMPAnimClick(QObject* sender);
    void Button_CMPResetClick(QObject* sender);
    void ComboBox_CMPdvdtChange(QObject* sender);
    void Timer_CMPTimer(QObject* sender);
    void Panel_CMPAnimResize(QObject* sender);
    void Image_CMPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_CMPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_CMPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Edit_CMPNumberReturnPressed(QObject* sender);
    void ComboBox_CMPiChange(QObject* sender);
};
