// SPDX-License-Identifier: GPL-3.0-or-later
// The "Multiple Rigid Pendulum" page: a chain of N rigid bodies. The hinges
// are joined by one polyline from the pivot; every body is a line from its
// hinge to its centre of mass with a circle there that grows with its mass.
// The pivot and every centre of mass are draggable. The number edit chooses
// N, the selector one pendulum or all of them for the per-pendulum edits, and
// the pair tab edits where pendulum i + 1 hangs on pendulum i.
#pragma once

#include "shell/page.h"
#include "models/cmrp_model.h"

// Screen positions, in the record: hinge_points[0] the pivot,
// hinge_points[i] the hinge of pendulum i, center_points[i] its centre of
// mass. px is min(W, H) x scale / (2N), so N unit hinge distances laid end to
// end span half the shorter side at scale 1; a body's circle has radius
// 0.02 N mass_i px, which keeps its size on the screen whatever N is.
struct CMRPFigure {
    using System = CMRPSystem;
    CMRPSystem& s;

    double pixel_factor() const { return 1.0 / (2 * s.number); }
    // The N hinges (the pivot first), then the N centres of mass.
    int points() const { return 2 * s.number; }
    Point& point(int i) { return i < s.number ? s.hinge_points[i] : s.center_points[i - s.number]; }
    void place(std::span<Point> p, double px) const;
    void lines(Canvas& canvas) const;
    void circles(Canvas& canvas, double px) const;
    int bodies() const { return s.number; }
    // Target k is pendulum k - 1, grabbed at its centre of mass ...
    Point body(int k) const { return s.center_points[k - 1]; }
    // ... and turned about its own hinge.
    Point joint(int k) const { return s.hinge_points[k - 1]; }
    // The trail view follows the last
    // body's centre of mass.
    void trail(std::vector<Point>& out) const { out.push_back(s.center_points[s.number - 1]); }
};

class MultipleRigidPendulumPage : public page::Page<CMRPFigure> {
public:
    MultipleRigidPendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_CMRP = timer();

    void Button_CMRPAnimClick(QObject* sender);
    void Button_CMRPResetClick(QObject* sender);
    void ComboBox_CMRPdvdtChange(QObject* sender);
    void Timer_CMRPTimer(QObject* sender);
    void Panel_CMRPAnimResize(QObject* sender);
    void Image_CMRPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_CMRPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_CMRPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Edit_CMRPNumberReturnPressed(QObject* sender);
    void ComboBox_CMRPiChange(QObject* sender);
};
