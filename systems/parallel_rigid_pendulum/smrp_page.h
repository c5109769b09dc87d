/*
 * Declares a page object owned by the parent given to it.
 */
#pragma once

#include "shell/page.h"

// Being built.
class ParallelMultiplePendulumPage : public QObject {
public:
    ParallelMultiplePendulumPage(Ui::TForm_Ondivar& form, QObject* parent) : QObject(parent) { (void)form; }
};
