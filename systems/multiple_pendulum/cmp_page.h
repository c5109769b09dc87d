/*
 * Declares a page object whose lifetime follows its QObject parent.
 */
#pragma once

#include "shell/page.h"

// Being built.
class MultiplePendulumPage : public QObject {
public:
    MultiplePendulumPage(Ui::TForm_Ondivar& form, QObject* parent) : QObject(parent) { (void)form; }
};
