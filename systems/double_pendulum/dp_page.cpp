// The "Double Pendulum" page: two rods and two bobs, the pivot and both bobs
// draggable.
#include "shell/Unit_Ondivar.h"

#include <cmath>

namespace {

// Screen positions: bob 1 hangs from the pivot, bob 2 from bob 1; a bob's
// circle grows with its mass, 0.04 length units per unit of mass.
struct DPFigure {
    // A reference, so the temporary figures built in the handlers below write the positions and
    // the pivot straight into the form's record.
    DPSystem& s;

    DPSystem& system() { return s; }
    // Two angles, then the two rates or momenta; the reset handler passes the same 4.
    int dimension() const { return 4; }
    // A quarter of the base: 400 gives 100.
    double pixels(double base) const { return base * 0.25; }
    // Handed out by reference, so that the caller can move the pivot.
    Point& pivot() { return s.pivot_pos; }

    // Sets both bob positions from the angles, with px pixels per unit of length. Angles are
    // measured from straight down and screen y grows downwards, so the cosine is added. With the
    // pivot at (200, 200), px = 100, both lengths 1, theta1 = 0 and theta2 = pi/2, bob 1 lands at
    // (200, 300) and bob 2 at (300, 300).
    void place(double px) {
        const double theta1 = s.state[0];
        const double theta2 = s.state[1];
        s.bob1_pos = {s.pivot_pos.x + s.length1 * px * std::sin(theta1),
                      s.pivot_pos.y + s.length1 * px * std::cos(theta1)};
        // Starts from the bob 1 position just written, so the order matters. theta2 is measured
        // from the vertical, not from rod 1.
        s.bob2_pos = {s.bob1_pos.x + s.length2 * px * std::sin(theta2),
                      s.bob1_pos.y + s.length2 * px * std::cos(theta2)};
    }

    // One path from the pivot through bob 1 to bob 2. It reads the stored positions, so place must
    // have run for the current state.
    void lines(Canvas& canvas) const {
        page::move_to(canvas, s.pivot_pos);
        page::line_to(canvas, s.bob1_pos);
        page::line_to(canvas, s.bob2_pos);
    }

    void circles(Canvas& canvas, double px) const {
        // At px = 100 a mass of 1 passes 4 and a mass of 2 passes 8.
        page::circle(canvas, s.bob1_pos, s.mass1 * px * 0.02 * 2);
        page::circle(canvas, s.bob2_pos, s.mass2 * px * 0.02 * 2);
    }

    int bodies() const { return 2; }
    // Bodies count from 1, and anything but 1 means bob 2. joint uses the same numbering, and the
    // two must agree for a bob to be paired with the point its rod turns about.
    Point body(int k) const { return k == 1 ? s.bob1_pos : s.bob2_pos; }
    // Rod 1 turns about the pivot, rod 2 about bob 1.
    Point joint(int k) const { return k == 1 ? s.pivot_pos : s.bob1_pos; }
};

}  // namespace

// The values are matched by position, so their order must follow page::Controls. The fields that
// belong to a single bob are not in it.
page::Controls TForm_Ondivar::dp_controls() {
    return {Timer_DP,       Image_DP,          Panel_DPAnim,      Button_DPAnim,     ComboBox_DPdvdt,
            Edit_DPGravity, Edit_DPScale,      Edit_DPStep,       Edit_DPWait,       Edit_DPXAmplitude,
            Edit_DPXFrequency, Edit_DPYAmplitude, Edit_DPYFrequency};
}

void TForm_Ondivar::bind_dp_page() {
    using F = TForm_Ondivar;
    // Holds pointers to members, not to widgets, so one static table serves whichever form calls
    // bind. Each row pairs a control with its own handler; a new control needs a row here as well
    // as the handler.
    static const Binding table[] = {
        {&F::Button_DPAnim, &F::Button_DPAnimClick},
        {&F::Button_DPReset, &F::Button_DPResetClick},
        {&F::ComboBox_DPdvdt, &F::ComboBox_DPdvdtChange},
        {&F::Timer_DP, &F::Timer_DPTimer},
        {&F::Panel_DPAnim, &F::Panel_DPAnimResize},
        {&F::Edit_DP1Mass, &F::Edit_DP1MassReturnPressed},
        {&F::Edit_DP1Length, &F::Edit_DP1LengthReturnPressed},
        {&F::Edit_DP1Friction, &F::Edit_DP1FrictionReturnPressed},
        {&F::Edit_DP1TorqueBias, &F::Edit_DP1TorqueBiasReturnPressed},
        {&F::Edit_DP1TorqueAmplitude, &F::Edit_DP1TorqueAmplitudeReturnPressed},
        {&F::Edit_DP1TorqueFrequency, &F::Edit_DP1TorqueFrequencyReturnPressed},
        {&F::Edit_DP2Mass, &F::Edit_DP2MassReturnPressed},
        {&F::Edit_DP2Length, &F::Edit_DP2LengthReturnPressed},
        {&F::Edit_DP2Friction, &F::Edit_DP2FrictionReturnPressed},
        {&F::Edit_DP2TorqueBias, &F::Edit_DP2TorqueBiasReturnPressed},
        {&F::Edit_DP2TorqueAmplitude, &F::Edit_DP2TorqueAmplitudeReturnPressed},
        {&F::Edit_DP2TorqueFrequency, &F::Edit_DP2TorqueFrequencyReturnPressed},
        {&F::Edit_DPXAmplitude, &F::Edit_DPXAmplitudeReturnPressed},
        {&F::Edit_DPXFrequency, &F::Edit_DPXFrequencyReturnPressed},
        {&F::Edit_DPYAmplitude, &F::Edit_DPYAmplitudeReturnPressed},
        {&F::Edit_DPYFrequency, &F::Edit_DPYFrequencyReturnPressed},
        {&F::Edit_DPGravity, &F::Edit_DPGravityReturnPressed},
        {&F::Edit_DPStep, &F::Edit_DPStepReturnPressed},
        {&F::Edit_DPScale, &F::Edit_DPScaleReturnPressed},
        {&F::Edit_DPWait, &F::Edit_DPWaitReturnPressed},
    };
    // The image stands apart from the table because it needs three handlers, for press, move and
    // release.
    bind(table, {&F::Image_DP, &F::Image_DPMouseDown, &F::Image_DPMouseMove, &F::Image_DPMouseUp});
}

// Fills the fields from the record, so dp must already hold its starting parameters when this
// runs.
void TForm_Ondivar::construct_dp_page() {
    page::show_real(Edit_DP1Mass, dp.mass1);
    page::show_real(Edit_DP2Mass, dp.mass2);
    page::show_real(Edit_DP1Length, dp.length1);
    page::show_real(Edit_DP2Length, dp.length2);
    page::show_real(Edit_DP1Friction, dp.friction1);
    page::show_real(Edit_DP2Friction, dp.friction2);
    page::show_real(Edit_DP1TorqueBias, dp.torque_bias1);
    page::show_real(Edit_DP1TorqueAmplitude, dp.torque_amplitude1);
    page::show_real(Edit_DP1TorqueFrequency, dp.torque_frequency1);
    page::show_real(Edit_DP2TorqueBias, dp.torque_bias2);
    page::show_real(Edit_DP2TorqueAmplitude, dp.torque_amplitude2);
    page::show_real(Edit_DP2TorqueFrequency, dp.torque_frequency2);
    // Gravity, scale, step, wait and the pivot's drive are not filled above; their fields go along
    // in dp_controls().
    page::show_common(dp, dp_controls(), dp_scale, dp_dvdt_lagrange);
    // Last, so the first picture is drawn once the fields are filled. The null sender is only
    // passed on to page::tick.
    Button_DPResetClick(nullptr);
}

void TForm_Ondivar::Button_DPAnimClick(QObject*) { page::start_or_stop(dp_controls()); }

void TForm_Ondivar::Button_DPResetClick(QObject* sender) {
    page::reset(dp, 4);
    // Ticks at once, so the reset shows even while the animation is stopped.
    Timer_DPTimer(sender);
}

void TForm_Ondivar::ComboBox_DPdvdtChange(QObject* sender) {
    page::choose_form(dp, ComboBox_DPdvdt, dp_dvdt_lagrange, dp_dvdt_hamilton);
    // The last two state entries are rates in Lagrange's form and momenta in Hamilton's, so a
    // running state cannot simply go on under the other form.
    Button_DPResetClick(sender);
}

// The one way to a new picture: handlers that need a redraw call this instead of drawing
// themselves, and their sender travels on to page::tick.
void TForm_Ondivar::Timer_DPTimer(QObject* sender) { page::tick(DPFigure{dp}, dp_controls(), dp_scale, sender); }

void TForm_Ondivar::Panel_DPAnimResize(QObject* sender) {
    // The bitmap is resized first, so that the tick draws into one of the new size.
    page::resize(dp_controls(), dp_bitmap);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Image_DPMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    page::press(DPFigure{dp}, button, x, y);
}

void TForm_Ondivar::Image_DPMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    // Ticks only when page::move returns true, so other mouse movement costs no redraw.
    if (page::move(DPFigure{dp}, dp_controls(), dp_scale, x, y)) Timer_DPTimer(sender);
}

void TForm_Ondivar::Image_DPMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // Ends the drag whichever button was released.
    page::release(dp);
}

void TForm_Ondivar::Edit_DP1MassReturnPressed(QObject* sender) {
    page::commit_real(Edit_DP1Mass, dp.mass1);
    // The bob's circle grows with its mass, so the picture is out of date until the next tick.
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DP1LengthReturnPressed(QObject* sender) {
    page::commit_real(Edit_DP1Length, dp.length1);
    // A rod's length moves the bobs on the screen, so it is redrawn at once too.
    Timer_DPTimer(sender);
}

// Friction, like the torques and gravity below, does not enter the figure, so no tick is asked
// for.
void TForm_Ondivar::Edit_DP1FrictionReturnPressed(QObject*) { page::commit_real(Edit_DP1Friction, dp.friction1); }

void TForm_Ondivar::Edit_DP1TorqueBiasReturnPressed(QObject*) {
    page::commit_real(Edit_DP1TorqueBias, dp.torque_bias1);
}

void TForm_Ondivar::Edit_DP1TorqueAmplitudeReturnPressed(QObject*) {
    page::commit_real(Edit_DP1TorqueAmplitude, dp.torque_amplitude1);
}

void TForm_Ondivar::Edit_DP1TorqueFrequencyReturnPressed(QObject*) {
    page::commit_real(Edit_DP1TorqueFrequency, dp.torque_frequency1);
}

void TForm_Ondivar::Edit_DP2MassReturnPressed(QObject* sender) {
    page::commit_real(Edit_DP2Mass, dp.mass2);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DP2LengthReturnPressed(QObject* sender) {
    page::commit_real(Edit_DP2Length, dp.length2);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DP2FrictionReturnPressed(QObject*) { page::commit_real(Edit_DP2Friction, dp.friction2); }

void TForm_Ondivar::Edit_DP2TorqueBiasReturnPressed(QObject*) {
    page::commit_real(Edit_DP2TorqueBias, dp.torque_bias2);
}

void TForm_Ondivar::Edit_DP2TorqueAmplitudeReturnPressed(QObject*) {
    page::commit_real(Edit_DP2TorqueAmplitude, dp.torque_amplitude2);
}

void TForm_Ondivar::Edit_DP2TorqueFrequencyReturnPressed(QObject*) {
    page::commit_real(Edit_DP2TorqueFrequency, dp.torque_frequency2);
}

void TForm_Ondivar::Edit_DPXAmplitudeReturnPressed(QObject* sender) {
    page::commit_real(Edit_DPXAmplitude, dp.x_amplitude);
    // The four fields of the pivot's drive tick at once, unlike those of the torques.
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DPXFrequencyReturnPressed(QObject* sender) {
    page::commit_real(Edit_DPXFrequency, dp.x_frequency);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DPYAmplitudeReturnPressed(QObject* sender) {
    page::commit_real(Edit_DPYAmplitude, dp.y_amplitude);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DPYFrequencyReturnPressed(QObject* sender) {
    page::commit_real(Edit_DPYFrequency, dp.y_frequency);
    Timer_DPTimer(sender);
}

void TForm_Ondivar::Edit_DPGravityReturnPressed(QObject*) { page::commit_real(Edit_DPGravity, dp.gravity); }

// The clock reads t0 + count x step, so a bare store would shift the time: at count 100, going
// from 0.01 to 0.02 would turn 1 into 2. The commit therefore gets the whole record, not just the
// number.
void TForm_Ondivar::Edit_DPStepReturnPressed(QObject*) { page::commit_step(dp, Edit_DPStep); }

void TForm_Ondivar::Edit_DPScaleReturnPressed(QObject* sender) {
    // The scale belongs to the form and not to dp, and page::reset is not given it.
    page::commit_real(Edit_DPScale, dp_scale);
    Timer_DPTimer(sender);
}

// The wait concerns the timer alone, so neither the record nor the picture is touched.
void TForm_Ondivar::Edit_DPWaitReturnPressed(QObject*) { page::commit_wait(Edit_DPWait, Timer_DP); }
