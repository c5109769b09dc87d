/*
 * Declares a page object that its QObject parent deletes.
 */
#pragma once

#include "shell/page.h"

// Being built.
class MultipleRigidPendulumPage : public QObject {
public:
    MultipleRigidPendulumPage(Ui::TForm_Ondivar& form, QObject* parent) : QObject(parent) { (void)form; }
};
