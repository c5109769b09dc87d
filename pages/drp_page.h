// SPDX-License-Identifier: GPL-3.0-or-later
// The "Double Rigid Pendulum" page: body 1 drawn as two lines from the pivot,
// one to its centre of mass and one to body 2's hinge; body 2 as a line from
// its hinge to its centre of mass. Both bodies are grabbed at their centres of
// mass.
#pragma once

#include "shell/page.h"
#include "models/drp_model.h"

struct DRPFigure {
    using System = DRPSystem;
    DRPSystem& s;

    double pixel_factor() const { return 0.25; }
    // The pivot, body 1's centre of mass, body 2's hinge, body 2's centre.
    int points() const { return 4; }
    Point& point(int i) {
        Point* kept[] = {&s.pivot_pos, &s.center1_pos, &s.hinge_pos, &s.center2_pos};
        return *kept[i];
    }
    void place(std::span<Point> p, double px) const;
    void lines(Canvas& canvas) const;
    void circles(Canvas& canvas, double px) const;
    int bodies() const { return 2; }
    Point body(int k) const { return k == 1 ? s.center1_pos : s.center2_pos; }
    // Body 1 turns about the pivot, body 2 about its hinge on body 1.
    Point joint(int k) const { return k == 1 ? s.pivot_pos : s.hinge_pos; }
    // The trail view follows body 2.
    void trail(std::vector<Point>& out) const { out.push_back(s.center2_pos); }
};

class DoubleRigidPendulumPage : public page::Page<DRPFigure> {
public:
    DoubleRigidPendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_DRP = timer();

    void Button_DRPAnimClick(QObject* sender);
    void Button_DRPResetClick(QObject* sender);
    void ComboBox_DRPdvdtChange(QObject* sender);
    void Timer_DRPTimer(QObject* sender);
    void Panel_DRPAnimResize(QObject* sender);
    void Image_DRPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DRPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DRPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
};
