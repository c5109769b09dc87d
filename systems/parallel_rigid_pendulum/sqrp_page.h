/*
 * Declares a page object that lives until its QObject parent goes.
 */
#pragma once

#include "shell/page.h"

// Being built.
class ParallelQuadruplePendulumPage : public QObject {
public:
    ParallelQuadruplePendulumPage(Ui::TForm_Ondivar& form, QObject* parent) : QObject(parent) { (void)form; }
};
