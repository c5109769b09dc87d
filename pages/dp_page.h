// SPDX-License-Identifier: GPL-3.0-or-later
// The "Double Pendulum" page: two rods and two bobs, the pivot and both bobs
// draggable.
#pragma once

#include "shell/page.h"
#include "models/dp_model.h"

// Screen positions: bob 1 hangs from the pivot, bob 2 from bob 1; a bob's
// circle grows with its mass, 0.04 length units per unit of mass.
struct DPFigure {
    using System = DPSystem;
    DPSystem& s;

    double pixel_factor() const { return 0.25; }
    // The pivot, bob 1, bob 2.
    int points() const { return 3; }
    Point& point(int i) { return i == 0 ? s.pivot_pos : i == 1 ? s.bob1_pos : s.bob2_pos; }
    void place(std::span<Point> p, double px) const;
    void lines(Canvas& canvas) const;
    void circles(Canvas& canvas, double px) const;
    int bodies() const { return 2; }
    Point body(int k) const { return k == 1 ? s.bob1_pos : s.bob2_pos; }
    // Rod 1 turns about the pivot, rod 2 about bob 1.
    Point joint(int k) const { return k == 1 ? s.pivot_pos : s.bob1_pos; }
    // The trail view follows body 2.
    void trail(std::vector<Point>& out) const { out.push_back(s.bob2_pos); }
};

class DoublePendulumPage : public page::Page<DPFigure> {
public:
    DoublePendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_DP = timer();

    void Button_DPAnimClick(QObject* sender);
    void Button_DPResetClick(QObject* sender);
    void ComboBox_DPdvdtChange(QObject* sender);
    void Timer_DPTimer(QObject* sender);
    void Panel_DPAnimResize(QObject* sender);
    void Image_DPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
};
