// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/smrp_page.h"

#include "shell/guard.h"

namespace {

using F = Ui::TForm_Ondivar;

page::Controls controls_of(F& f) {
    return {f.Image_SMRP,          f.Panel_SMRPAnim,      f.Button_SMRPAnim,     f.Button_SMRPReset,
            f.ComboBox_SMRPdvdt,   f.Edit_SMRPGravity,    f.Edit_SMRPScale,      f.Edit_SMRPStep,
            f.Edit_SMRPWait,       f.Edit_SMRPXAmplitude, f.Edit_SMRPXFrequency, f.Edit_SMRPYAmplitude,
            f.Edit_SMRPYFrequency, f.ComboBox_SMRPi,      f.Edit_SMRPNumber};
}

const ParallelEdits kEdits = {
    &F::Edit_SMRPiMass,
    &F::Edit_SMRPiLength,
    &F::Edit_SMRP1iDistance,
    &F::Edit_SMRP1iAngle,
    &F::Edit_SMRPiInertia,
    &F::Edit_SMRPiFriction,
    &F::Edit_SMRPiTorqueBias,
    &F::Edit_SMRPiTorqueAmplitude,
    &F::Edit_SMRPiTorqueFrequency,
    {&F::Edit_SMRPXAmplitude, &F::Edit_SMRPXFrequency, &F::Edit_SMRPYAmplitude, &F::Edit_SMRPYFrequency,
     &F::Edit_SMRPGravity, &F::Edit_SMRPStep, &F::Edit_SMRPScale, &F::Edit_SMRPWait},
};

}  // namespace

ParallelMultiplePendulumPage::ParallelMultiplePendulumPage(Ui::TForm_Ondivar& form, QObject* parent)
    : ParallelPage(form, parent, controls_of(form), kEdits, form.PageControl_SMRP1i, form.TabSheet_SMRP1i) {
    using P = ParallelMultiplePendulumPage;
    static const Binding<P> table[] = {
        {&F::Button_SMRPAnim, &P::Button_SMRPAnimClick},
        {&F::Button_SMRPReset, &P::Button_SMRPResetClick},
        {&F::ComboBox_SMRPdvdt, &P::ComboBox_SMRPdvdtChange},
        {&F::ComboBox_SMRPi, &P::ComboBox_SMRPiChange},
        {&F::Edit_SMRPNumber, &P::Edit_SMRPNumberReturnPressed},
        {&P::Timer_SMRP, &P::Timer_SMRPTimer},
        {&F::Panel_SMRPAnim, &P::Panel_SMRPAnimResize},
    };
    // The number comes first: the record has no pendulums before it.
    guarded([this] {
        Edit_SMRPNumberReturnPressed(nullptr);
        ComboBox_SMRPiChange(nullptr);
        construct();
    });
    bind<P>(table, {&P::Image_SMRPMouseDown, &P::Image_SMRPMouseMove, &P::Image_SMRPMouseUp});
}

void ParallelMultiplePendulumPage::Button_SMRPAnimClick(QObject*) { toggle_timer(); }
void ParallelMultiplePendulumPage::Button_SMRPResetClick(QObject* sender) { reset(sender); }
void ParallelMultiplePendulumPage::ComboBox_SMRPdvdtChange(QObject* sender) { choose_form(sender); }
void ParallelMultiplePendulumPage::ComboBox_SMRPiChange(QObject*) { select_pendulum(); }

void ParallelMultiplePendulumPage::Edit_SMRPNumberReturnPressed(QObject* sender) {
    commit_number(sender, kSMRPMaxNumber, smrp_set_number);
}

void ParallelMultiplePendulumPage::Timer_SMRPTimer(QObject* sender) { tick(sender); }
void ParallelMultiplePendulumPage::Panel_SMRPAnimResize(QObject* sender) { resize(sender); }

void ParallelMultiplePendulumPage::Image_SMRPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                                       int x, int y) {
    press(button, x, y);
}

void ParallelMultiplePendulumPage::Image_SMRPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    move(sender, x, y);
}

void ParallelMultiplePendulumPage::Image_SMRPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    release();
}
