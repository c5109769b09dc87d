// The main window: the About page and the simulation pages. Every control of
// the form is a member under its own name; each page's handlers are methods
// named after the control and the event, bound in code through the guard.
#pragma once

#include "shell/page.h"
#include "systems/double_pendulum/dp_model.h"
#include "systems/double_rigid_pendulum/drp_model.h"
#include "ui_Unit_Ondivar.h"

#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <span>
#include <variant>

// Joins the form's generated controls to the state of two simulations, a double pendulum and a
// double rigid pendulum. The controls become members through the inheritance from
// Ui::TForm_Ondivar, which lets a table name a control by a pointer to member. Each page has its
// own timer, system, bitmap, zoom factor and handlers, so the pages share no simulation state. A
// Binding row pairs a control with a handler method, and bind takes one page's rows together with
// its three mouse handlers.
class TForm_Ondivar : public QMainWindow, public Ui::TForm_Ondivar {
    Q_OBJECT

public:
    // With a null owner the window is top-level and no Qt parent deletes it; main keeps it on the
    // stack, so it ends with that scope.
    explicit TForm_Ondivar(QWidget* owner = nullptr);
    ~TForm_Ondivar() override;

    // The page timers, one per simulation page, 10 ms and stopped at start.
    QTimer* Timer_DP;
    // Neither timer pointer has an initialiser, so both must be set before code reads them. A
    // Binding row holds the member's address, not the timer, and can be written down earlier than
    // that.
    QTimer* Timer_DRP;

    // Per page: the system, the bitmap last made for its image, and the
    // user's zoom factor.
    DPSystem dp;
    // Null until a bitmap is made. QImage shares its pixels between copies until one of them is
    // written to, so handing the bitmap on need not copy them.
    QImage dp_bitmap;
    double dp_scale = 1.0;

    DRPSystem drp;
    QImage drp_bitmap;
    double drp_scale = 1.0;

    // --- Double Pendulum ---
    void Button_DPAnimClick(QObject* sender);
    void Button_DPResetClick(QObject* sender);
    void ComboBox_DPdvdtChange(QObject* sender);
    void Timer_DPTimer(QObject* sender);
    void Panel_DPAnimResize(QObject* sender);
    // The parameters have to match ButtonHandler exactly, since a pointer to member function does
    // not convert to one with other parameters. Down and up share that type; move has no button
    // and uses MoveHandler.
    void Image_DPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // This and the other edit handlers have the one-argument form of Handler, so they fit the same
    // table as the buttons, the combo box and the timer.
    void Edit_DP1MassReturnPressed(QObject* sender);
    void Edit_DP1LengthReturnPressed(QObject* sender);
    void Edit_DP1FrictionReturnPressed(QObject* sender);
    void Edit_DP1TorqueBiasReturnPressed(QObject* sender);
    void Edit_DP1TorqueAmplitudeReturnPressed(QObject* sender);
    void Edit_DP1TorqueFrequencyReturnPressed(QObject* sender);
    void Edit_DP2MassReturnPressed(QObject* sender);
    void Edit_DP2LengthReturnPressed(QObject* sender);
    void Edit_DP2FrictionReturnPressed(QObject* sender);
    void Edit_DP2TorqueBiasReturnPressed(QObject* sender);
    void Edit_DP2TorqueAmplitudeReturnPressed(QObject* sender);
    void Edit_DP2TorqueFrequencyReturnPressed(QObject* sender);
    void Edit_DPXAmplitudeReturnPressed(QObject* sender);
    void Edit_DPXFrequencyReturnPressed(QObject* sender);
    void Edit_DPYAmplitudeReturnPressed(QObject* sender);
    void Edit_DPYFrequencyReturnPressed(QObject* sender);
    void Edit_DPGravityReturnPressed(QObject* sender);
    void Edit_DPStepReturnPressed(QObject* sender);
    void Edit_DPScaleReturnPressed(QObject* sender);
    void Edit_DPWaitReturnPressed(QObject* sender);

    // --- Double Rigid Pendulum ---
    void Button_DRPAnimClick(QObject* sender);
    void Button_DRPResetClick(QObject* sender);
    void ComboBox_DRPdvdtChange(QObject* sender);
    void Timer_DRPTimer(QObject* sender);
    void Panel_DRPAnimResize(QObject* sender);
    void Image_DRPMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DRPMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void Image_DRPMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Edit_DRP1MassReturnPressed(QObject* sender);
    void Edit_DRP1LengthReturnPressed(QObject* sender);
    void Edit_DRP1InertiaReturnPressed(QObject* sender);
    void Edit_DRP1FrictionReturnPressed(QObject* sender);
    void Edit_DRP1TorqueBiasReturnPressed(QObject* sender);
    void Edit_DRP1TorqueAmplitudeReturnPressed(QObject* sender);
    void Edit_DRP1TorqueFrequencyReturnPressed(QObject* sender);
    void Edit_DRP12DistanceReturnPressed(QObject* sender);
    void Edit_DRP12AngleReturnPressed(QObject* sender);
    void Edit_DRP2MassReturnPressed(QObject* sender);
    void Edit_DRP2LengthReturnPressed(QObject* sender);
    void Edit_DRP2InertiaReturnPressed(QObject* sender);
    void Edit_DRP2FrictionReturnPressed(QObject* sender);
    void Edit_DRP2TorqueBiasReturnPressed(QObject* sender);
    void Edit_DRP2TorqueAmplitudeReturnPressed(QObject* sender);
    void Edit_DRP2TorqueFrequencyReturnPressed(QObject* sender);
    void Edit_DRPXAmplitudeReturnPressed(QObject* sender);
    void Edit_DRPXFrequencyReturnPressed(QObject* sender);
    void Edit_DRPYAmplitudeReturnPressed(QObject* sender);
    void Edit_DRPYFrequencyReturnPressed(QObject* sender);
    void Edit_DRPGravityReturnPressed(QObject* sender);
    void Edit_DRPStepReturnPressed(QObject* sender);
    void Edit_DRPScaleReturnPressed(QObject* sender);
    void Edit_DRPWaitReturnPressed(QObject* sender);

private:
    using Handler = void (TForm_Ondivar::*)(QObject*);
    using ButtonHandler = void (TForm_Ondivar::*)(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int);
    using MoveHandler = void (TForm_Ondivar::*)(QObject*, Qt::KeyboardModifiers, int, int);

    // One row of a page's binding table: a control's event and its handler.
    struct Binding {
        // The alternative held records the control's class, and with it which kind of signal
        // belongs to the row. A control of another class needs a new alternative here.
        std::variant<QLineEdit* TForm_Ondivar::*, QPushButton* TForm_Ondivar::*, QComboBox* TForm_Ondivar::*,
                     QTimer* TForm_Ondivar::*, AnimPanel* TForm_Ondivar::*>
            control;
        Handler handler;
    };
    // Mouse events carry a button, modifiers and a position, so their handlers cannot be Binding
    // rows.
    struct MouseBinding {
        // Points to the ImageView* member, not to an ImageView, and is applied to a window as
        // this->*image.
        ImageView* TForm_Ondivar::*image;
        ButtonHandler down;
        MoveHandler move;
        ButtonHandler up;
    };

    // The span does not own the rows: the array behind it must last for the whole call.
    void bind(std::span<const Binding> table, const MouseBinding& mouse);
    void bind_choice(QComboBox* combo, const std::function<void()>& handler);
    void show_about();

    // Each page's common controls, its bindings, and its share of the
    // window's construction.
    page::Controls dp_controls();
    void bind_dp_page();
    void construct_dp_page();

    // Returned by value; the pointers in the copy refer to the same widgets.
    page::Controls drp_controls();
    void bind_drp_page();
    void construct_drp_page();
};

// The main window, while it exists.
extern TForm_Ondivar* Form_Ondivar;
