// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/smrp_page.h"

#include "shell/guard.h"

namespace {

// The last two names are the pendulum selector and the number edit, which the base page needs
// besides the usual controls.
page::Controls controls_of(QWidget& f) {
    return page::find_controls(f, {"Image_SMRP", "Panel_SMRPAnim", "Button_SMRPAnim", "Button_SMRPReset",
                                    "ComboBox_SMRPdvdt", "Edit_SMRPGravity", "Edit_SMRPScale", "Edit_SMRPStep",
                                    "Edit_SMRPWait", "Edit_SMRPXAmplitude", "Edit_SMRPXFrequency",
                                    "Edit_SMRPYAmplitude", "Edit_SMRPYFrequency", "ComboBox_SMRPi",
                                    "Edit_SMRPNumber"});
}

// The entries are matched to the fields of ParallelEdits by position alone. The per-pendulum ones
// are all plain strings, so two swapped lines would still compile and tie an edit to the wrong
// parameter.
const ParallelEdits kEdits = {
    "Edit_SMRPiMass",
    "Edit_SMRPiLength",
    "Edit_SMRP1iDistance",
    "Edit_SMRP1iAngle",
    "Edit_SMRPiInertia",
    "Edit_SMRPiFriction",
    "Edit_SMRPiTorqueBias",
    "Edit_SMRPiTorqueAmplitude",
    "Edit_SMRPiTorqueFrequency",
    {"Edit_SMRPXAmplitude", "Edit_SMRPXFrequency", "Edit_SMRPYAmplitude", "Edit_SMRPYFrequency",
     "Edit_SMRPGravity", "Edit_SMRPStep", "Edit_SMRPScale", "Edit_SMRPWait"},
};

}  // namespace

// The tab control and the pair tab are looked up in the initialiser, because select_pendulum
// already uses them while the body below runs.
ParallelMultiplePendulumPage::ParallelMultiplePendulumPage(QWidget& form, QObject* parent)
    : ParallelPage(form, parent, controls_of(form), kEdits, page::control<QTabWidget>(form, "PageControl_SMRP1i"),
                   page::control<QWidget>(form, "TabSheet_SMRP1i")) {
    using P = ParallelMultiplePendulumPage;
    static const Binding<P> table[] = {
        {"Button_SMRPAnim", &P::Button_SMRPAnimClick},
        {"Button_SMRPReset", &P::Button_SMRPResetClick},
        {"ComboBox_SMRPdvdt", &P::ComboBox_SMRPdvdtChange},
        {"ComboBox_SMRPi", &P::ComboBox_SMRPiChange},
        {"Edit_SMRPNumber", &P::Edit_SMRPNumberReturnPressed},
        {&P::Timer_SMRP, &P::Timer_SMRPTimer},
        {"Panel_SMRPAnim", &P::Panel_SMRPAnimResize},
    };
    // The number comes first: the record has no pendulums before it.
    guarded([this] {
        // Called directly, with no sender, to run the same path as a commit by the user.
        Edit_SMRPNumberReturnPressed(nullptr);
        // Runs after the number commit, which refills the selector; it shows the chosen pendulum
        // and sets whether the pair tab is enabled.
        ComboBox_SMRPiChange(nullptr);
        // Last, when the record has its pendulums and the selector is filled.
        construct();
    });
    // Bound only now, so the calls above are not repeated through these connections.
    bind<P>(table, {&P::Image_SMRPMouseDown, &P::Image_SMRPMouseMove, &P::Image_SMRPMouseUp});
}

void ParallelMultiplePendulumPage::Button_SMRPAnimClick(QObject*) { toggle_timer(); }
void ParallelMultiplePendulumPage::Button_SMRPResetClick(QObject* sender) { reset(sender); }
void ParallelMultiplePendulumPage::ComboBox_SMRPdvdtChange(QObject* sender) { choose_form(sender); }
// The sender is not needed: select_pendulum asks the base page for the selection.
void ParallelMultiplePendulumPage::ComboBox_SMRPiChange(QObject*) { select_pendulum(); }

void ParallelMultiplePendulumPage::Edit_SMRPNumberReturnPressed(QObject* sender) {
    // The page supplies only its upper limit and the function that rebuilds its record; the commit
    // itself is the base's.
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
