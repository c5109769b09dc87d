// SPDX-License-Identifier: GPL-3.0-or-later
// The "Parallel-Multiple Pendulum" page: the parallel-quadruple page with a
// number of pendulums chosen in the number edit. A number commit rebuilds the
// whole system with its defaults and refills the selector.
#pragma once

#include "pages/sqrp_page.h"

class ParallelMultiplePendulumPage : public ParallelPage<SMRPSystem> {
public:
    ParallelMultiplePendulumPage(QWidget& form, QObject* parent);

    QTimer* const Timer_SMRP = timer();

    void Button_SMRPAnimClick(QObject* sender);
    void Button_SMRPResetClick(QObject* sender);
    void ComboBox_SMRPdvdtChange(QObject* sender);
    void ComboBox_SMRPiChange(QObject* sender);
    void Edit_SMRPNumberReturnPressed(QObject* sender);
    void Timer_SMRPTimer(QObject* sender);
    void Panel_SMRPAnimResize(QObject* sender);
    void Image_SMRPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_SMRPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_SMRPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
};
