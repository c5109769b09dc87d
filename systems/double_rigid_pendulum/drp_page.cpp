// The "Double Rigid Pendulum" page: body 1 drawn as two lines from the pivot,
// one to its centre of mass and one to body 2's hinge; body 2 as a line from
// its hinge to its centre of mass. Both bodies are grabbed at their centres of
// mass.
#include "shell/Unit_Ondivar.h"

#include <cmath>

namespace {

// Adapter between DRPSystem and the shared page functions, which take it by value. It holds only a
// reference, so place writes its points into the form's own drp even from a temporary such as
// DRPFigure{drp}. The system must outlive the figure.
struct DRPFigure {
    DRPSystem& s;

    DRPSystem& system() { return s; }
    // Matches the 4 given to page::reset in Button_DRPResetClick, so change both together. The
    // drawing reads only the first two state entries, the angles of the two bodies.
    int dimension() const { return 4; }
    // A quarter of the base is one unit of length on screen: a base of 400 gives 100 pixels.
    double pixels(double base) const { return base * 0.25; }
    Point& pivot() { return s.pivot_pos; }

    // Turns the two angles into canvas points, with px pixels for each unit of length. It must run
    // before lines, circles, body or joint, which read the stored points and compute nothing
    // themselves. Sine goes to x and cosine to y, so angle 0 points along +y. With the pivot at
    // (200, 100), length1 1 and px 100, theta1 = 0 puts the first centre at (200, 200), and a
    // quarter turn puts it at (300, 100).
    void place(double px) {
        const double theta1 = s.state[0];
        const double theta2 = s.state[1];
        const Point p = s.pivot_pos;
        s.center1_pos = {p.x + s.length1 * px * std::sin(theta1), p.y + s.length1 * px * std::cos(theta1)};
        // The hinge is fixed in body 1, so its direction is theta1 plus the constant offset angle,
        // in radians as std::sin expects. An offset of 0 puts the hinge on the line through the
        // pivot and the centre of mass.
        s.hinge_pos = {p.x + s.distance * px * std::sin(theta1 + s.angle),
                       p.y + s.distance * px * std::cos(theta1 + s.angle)};
        // Needs the hinge computed just above. theta2 is measured from the same fixed direction as
        // theta1, not from body 1, so theta1 is not added here.
        s.center2_pos = {s.hinge_pos.x + s.length2 * px * std::sin(theta2),
                         s.hinge_pos.y + s.length2 * px * std::cos(theta2)};
    }

    void lines(Canvas& canvas) const {
        page::move_to(canvas, s.pivot_pos);
        page::line_to(canvas, s.center1_pos);
        // Back to the pivot, or the second line would start at the centre of mass. The third line
        // needs no such move, since it goes on from the hinge.
        page::move_to(canvas, s.pivot_pos);
        page::line_to(canvas, s.hinge_pos);
        page::line_to(canvas, s.center2_pos);
    }

    // The size grows in proportion to mass and px: a mass of 1 at 100 pixels per unit passes 4.
    void circles(Canvas& canvas, double px) const {
        page::circle(canvas, s.center1_pos, s.mass1 * px * 0.02 * 2);
        page::circle(canvas, s.center2_pos, s.mass2 * px * 0.02 * 2);
    }

    int bodies() const { return 2; }
    // Bodies count from 1, and a k other than 1 means body 2. The point given for k is the one
    // that swings about joint(k), so the two functions must number the bodies alike.
    Point body(int k) const { return k == 1 ? s.center1_pos : s.center2_pos; }
    // Body 1 turns about the pivot, body 2 about its hinge on body 1.
    Point joint(int k) const { return k == 1 ? s.pivot_pos : s.hinge_pos; }
};

}  // namespace

// Gathers the widgets that the shared page functions work on. The values are matched by position,
// so their order must follow page::Controls. The edits for the bodies' own parameters are left
// out, because this page shows and commits those itself.
page::Controls TForm_Ondivar::drp_controls() {
    return {Timer_DRP,       Image_DRP,          Panel_DRPAnim,      Button_DRPAnim,     ComboBox_DRPdvdt,
            Edit_DRPGravity, Edit_DRPScale,      Edit_DRPStep,       Edit_DRPWait,       Edit_DRPXAmplitude,
            Edit_DRPXFrequency, Edit_DRPYAmplitude, Edit_DRPYFrequency};
}

void TForm_Ondivar::bind_drp_page() {
    using F = TForm_Ondivar;
    // The rows hold pointers to members, not widgets, so one static table serves without naming a
    // form object. A new control needs a row here as well as its handler.
    static const Binding table[] = {
        {&F::Button_DRPAnim, &F::Button_DRPAnimClick},
        {&F::Button_DRPReset, &F::Button_DRPResetClick},
        {&F::ComboBox_DRPdvdt, &F::ComboBox_DRPdvdtChange},
        {&F::Timer_DRP, &F::Timer_DRPTimer},
        {&F::Panel_DRPAnim, &F::Panel_DRPAnimResize},
        {&F::Edit_DRP1Mass, &F::Edit_DRP1MassReturnPressed},
        {&F::Edit_DRP1Length, &F::Edit_DRP1LengthReturnPressed},
        {&F::Edit_DRP1Inertia, &F::Edit_DRP1InertiaReturnPressed},
        {&F::Edit_DRP1Friction, &F::Edit_DRP1FrictionReturnPressed},
        {&F::Edit_DRP1TorqueBias, &F::Edit_DRP1TorqueBiasReturnPressed},
        {&F::Edit_DRP1TorqueAmplitude, &F::Edit_DRP1TorqueAmplitudeReturnPressed},
        {&F::Edit_DRP1TorqueFrequency, &F::Edit_DRP1TorqueFrequencyReturnPressed},
        {&F::Edit_DRP12Distance, &F::Edit_DRP12DistanceReturnPressed},
        {&F::Edit_DRP12Angle, &F::Edit_DRP12AngleReturnPressed},
        {&F::Edit_DRP2Mass, &F::Edit_DRP2MassReturnPressed},
        {&F::Edit_DRP2Length, &F::Edit_DRP2LengthReturnPressed},
        {&F::Edit_DRP2Inertia, &F::Edit_DRP2InertiaReturnPressed},
        {&F::Edit_DRP2Friction, &F::Edit_DRP2FrictionReturnPressed},
        {&F::Edit_DRP2TorqueBias, &F::Edit_DRP2TorqueBiasReturnPressed},
        {&F::Edit_DRP2TorqueAmplitude, &F::Edit_DRP2TorqueAmplitudeReturnPressed},
        {&F::Edit_DRP2TorqueFrequency, &F::Edit_DRP2TorqueFrequencyReturnPressed},
        {&F::Edit_DRPXAmplitude, &F::Edit_DRPXAmplitudeReturnPressed},
        {&F::Edit_DRPXFrequency, &F::Edit_DRPXFrequencyReturnPressed},
        {&F::Edit_DRPYAmplitude, &F::Edit_DRPYAmplitudeReturnPressed},
        {&F::Edit_DRPYFrequency, &F::Edit_DRPYFrequencyReturnPressed},
        {&F::Edit_DRPGravity, &F::Edit_DRPGravityReturnPressed},
        {&F::Edit_DRPStep, &F::Edit_DRPStepReturnPressed},
        {&F::Edit_DRPScale, &F::Edit_DRPScaleReturnPressed},
        {&F::Edit_DRPWait, &F::Edit_DRPWaitReturnPressed},
    };
    // The image goes in separately because it has three mouse handlers where a table row has room
    // for one.
    bind(table, {&F::Image_DRP, &F::Image_DRPMouseDown, &F::Image_DRPMouseMove, &F::Image_DRPMouseUp});
}

// Fills the edits from the values drp already holds, so the defaults live in the system and not in
// the form. The reset comes last, when the controls and the form of the equations have been handed
// over, and brings up the first picture.
void TForm_Ondivar::construct_drp_page() {
    page::show_real(Edit_DRP1Mass, drp.mass1);
    page::show_real(Edit_DRP2Mass, drp.mass2);
    page::show_real(Edit_DRP1Length, drp.length1);
    page::show_real(Edit_DRP2Length, drp.length2);
    page::show_real(Edit_DRP12Distance, drp.distance);
    // Kept in radians but shown in degrees: a stored 1.5708 reads as about 90.
    // Edit_DRP12AngleReturnPressed commits through the matching degrees function.
    page::show_degrees(Edit_DRP12Angle, drp.angle);
    page::show_real(Edit_DRP1Inertia, drp.inertia1);
    page::show_real(Edit_DRP2Inertia, drp.inertia2);
    page::show_real(Edit_DRP1Friction, drp.friction1);
    page::show_real(Edit_DRP2Friction, drp.friction2);
    page::show_real(Edit_DRP1TorqueBias, drp.torque_bias1);
    page::show_real(Edit_DRP1TorqueAmplitude, drp.torque_amplitude1);
    page::show_real(Edit_DRP1TorqueFrequency, drp.torque_frequency1);
    page::show_real(Edit_DRP2TorqueBias, drp.torque_bias2);
    page::show_real(Edit_DRP2TorqueAmplitude, drp.torque_amplitude2);
    page::show_real(Edit_DRP2TorqueFrequency, drp.torque_frequency2);
    page::show_common(drp, drp_controls(), drp_scale, drp_dvdt_lagrange);
    // No widget raised this call, so the null sender passes through Timer_DRPTimer to page::tick.
    Button_DRPResetClick(nullptr);
}

void TForm_Ondivar::Button_DRPAnimClick(QObject*) { page::start_or_stop(drp_controls()); }

// The tick follows the reset so that the picture shows the new state without waiting for the
// timer.
void TForm_Ondivar::Button_DRPResetClick(QObject* sender) {
    page::reset(drp, 4);
    Timer_DRPTimer(sender);
}

// Starts again after the switch, since a Hamiltonian state normally carries momenta where a
// Lagrangian one carries velocities, and the same numbers would mean another motion.
void TForm_Ondivar::ComboBox_DRPdvdtChange(QObject* sender) {
    page::choose_form(drp, ComboBox_DRPdvdt, drp_dvdt_lagrange, drp_dvdt_hamilton);
    Button_DRPResetClick(sender);
}

// The one way to page::tick on this page, for the timer and for handlers that want the picture
// brought up to date. The sender is passed on so that tick knows who asked.
void TForm_Ondivar::Timer_DRPTimer(QObject* sender) {
    page::tick(DRPFigure{drp}, drp_controls(), drp_scale, sender);
}

// The bitmap is dealt with first, then the tick draws for the new size.
void TForm_Ondivar::Panel_DRPAnimResize(QObject* sender) {
    page::resize(drp_controls(), drp_bitmap);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Image_DRPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    page::press(DRPFigure{drp}, button, x, y);
}

// Ticks only when page::move returns true, so other mouse movement costs no redraw.
void TForm_Ondivar::Image_DRPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    if (page::move(DRPFigure{drp}, drp_controls(), drp_scale, x, y)) Timer_DRPTimer(sender);
}

void TForm_Ondivar::Image_DRPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    page::release(drp);
}

// The mass sets the size of the body's circle, so a tick follows the commit. Handlers for values
// that the picture does not depend on, such as friction, only commit.
void TForm_Ondivar::Edit_DRP1MassReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP1Mass, drp.mass1);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP1LengthReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP1Length, drp.length1);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP1InertiaReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP1Inertia, drp.inertia1);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP1FrictionReturnPressed(QObject*) {
    page::commit_real(Edit_DRP1Friction, drp.friction1);
}

void TForm_Ondivar::Edit_DRP1TorqueBiasReturnPressed(QObject*) {
    page::commit_real(Edit_DRP1TorqueBias, drp.torque_bias1);
}

void TForm_Ondivar::Edit_DRP1TorqueAmplitudeReturnPressed(QObject*) {
    page::commit_real(Edit_DRP1TorqueAmplitude, drp.torque_amplitude1);
}

void TForm_Ondivar::Edit_DRP1TorqueFrequencyReturnPressed(QObject*) {
    page::commit_real(Edit_DRP1TorqueFrequency, drp.torque_frequency1);
}

// Moves the hinge and, through it, the whole of body 2.
void TForm_Ondivar::Edit_DRP12DistanceReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP12Distance, drp.distance);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP12AngleReturnPressed(QObject* sender) {
    page::commit_degrees(Edit_DRP12Angle, drp.angle);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP2MassReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP2Mass, drp.mass2);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP2LengthReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP2Length, drp.length2);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP2InertiaReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRP2Inertia, drp.inertia2);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRP2FrictionReturnPressed(QObject*) {
    page::commit_real(Edit_DRP2Friction, drp.friction2);
}

void TForm_Ondivar::Edit_DRP2TorqueBiasReturnPressed(QObject*) {
    page::commit_real(Edit_DRP2TorqueBias, drp.torque_bias2);
}

void TForm_Ondivar::Edit_DRP2TorqueAmplitudeReturnPressed(QObject*) {
    page::commit_real(Edit_DRP2TorqueAmplitude, drp.torque_amplitude2);
}

void TForm_Ondivar::Edit_DRP2TorqueFrequencyReturnPressed(QObject*) {
    page::commit_real(Edit_DRP2TorqueFrequency, drp.torque_frequency2);
}

void TForm_Ondivar::Edit_DRPXAmplitudeReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRPXAmplitude, drp.x_amplitude);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRPXFrequencyReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRPXFrequency, drp.x_frequency);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRPYAmplitudeReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRPYAmplitude, drp.y_amplitude);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRPYFrequencyReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRPYFrequency, drp.y_frequency);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRPGravityReturnPressed(QObject*) { page::commit_real(Edit_DRPGravity, drp.gravity); }

void TForm_Ondivar::Edit_DRPStepReturnPressed(QObject*) { page::commit_step(drp, Edit_DRPStep); }

// The scale belongs to the form, not to drp. Drawing and dragging both read it, so they stay in
// step after a change.
void TForm_Ondivar::Edit_DRPScaleReturnPressed(QObject* sender) {
    page::commit_real(Edit_DRPScale, drp_scale);
    Timer_DRPTimer(sender);
}

void TForm_Ondivar::Edit_DRPWaitReturnPressed(QObject*) { page::commit_wait(Edit_DRPWait, Timer_DRP); }
