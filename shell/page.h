// What the six simulation pages share: start and stop, Reset, the choice of
// the equations, the committed edits, the tick that draws and steps, the
// resize, and the mouse drag. Each page's handlers are thin methods of the
// window that call these with the page's record, controls and figure.
//
// A figure is a small value type of the page's own file that tells the
// framework about its system:
//   auto& system()              the record;
//   int dimension() const       the length n of its state vectors;
//   double pixels(double base)  pixels per length unit from min(W, H) x scale;
//   Point& pivot()              where the record keeps the pivot's position;
//   void place(double px)       the bodies' positions from the state and pivot;
//   void lines(Canvas&)         the rods, in the black pen;
//   void circles(Canvas&, px)   the bodies, with the hollow brush;
//   int bodies() const          how many drag candidates follow the pivot;
//   Point body(int k)           candidate k = 1..bodies() at the last drawing;
//   Point joint(int k)          the point body k turns about when dragged.
#pragma once

#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/rk4.h"
#include "shell/conversions.h"
#include "shell/platform.h"
#include "systems/excitation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace page {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kGrabDistance = 25.0;  // pixels, in the larger axis distance

// The controls every simulation page has.
struct Controls {
    QTimer* timer;
    ImageView* image;
    AnimPanel* panel;
    QPushButton* anim;
    QComboBox* dvdt;
    QLineEdit* gravity;
    QLineEdit* scale;
    QLineEdit* step;
    QLineEdit* wait;
    QLineEdit* x_amplitude;
    QLineEdit* x_frequency;
    QLineEdit* y_amplitude;
    QLineEdit* y_frequency;
};

// The record handed to the derivative functions; a page whose equations read
// only a leading block of its record overloads this.
template <class System>
void* model_of(System& s) {
    return &s;
}

template <class System>
double simulated_time(const System& s) {
    return s.t0 + static_cast<double>(s.count) * s.step;
}

// Start or stop: the button reads "Disactive" while the timer runs.
void start_or_stop(const Controls& c);

// The initial state becomes the current one at time 0. The caller redraws.
template <class System>
void reset(System& s, int n) {
    vector_copy(n, s.initial, s.state);
    s.count = 0;
    s.t0 = 0.0;
}

// Item 0 is the Lagrange form; any other item, or none, the Hamilton form.
// The caller resets: the state is not converted between the forms.
template <class System>
void choose_form(System& s, const QComboBox* combo, DvdtFunction lagrange, DvdtFunction hamilton) {
    s.dvdt = combo->currentIndex() == 0 ? lagrange : hamilton;
}

// Edits: the text is converted before anything is stored.
void commit_real(const QLineEdit* edit, double& field);
void commit_degrees(const QLineEdit* edit, double& radians);
void commit_wait(const QLineEdit* edit, QTimer* timer);

// The elapsed time goes into the origin first, so the simulated time is
// continuous across a change of step (also when the new text is rejected).
template <class System>
void commit_step(System& s, const QLineEdit* edit) {
    const double t0 = simulated_time(s);
    check_fp_errors();
    s.t0 = t0;
    s.count = 0;
    commit_real(edit, s.step);
}

void show_real(QLineEdit* edit, double value);
void show_degrees(QLineEdit* edit, double radians);

// The tail of every page's construction: the excitation, gravity and step
// edits show their fields, the scale is 1, the wait edit shows the timer's
// interval, and the combo box shows the record's form. The caller resets.
template <class System>
void show_common(System& s, const Controls& c, double& scale, DvdtFunction lagrange) {
    show_real(c.x_amplitude, s.x_amplitude);
    show_real(c.x_frequency, s.x_frequency);
    show_real(c.y_amplitude, s.y_amplitude);
    show_real(c.y_frequency, s.y_frequency);
    show_real(c.gravity, s.gravity);
    show_real(c.step, s.step);
    scale = 1.0;
    show_real(c.scale, scale);
    c.wait->setText(integer_to_text(c.timer->interval()));
    c.dvdt->setCurrentIndex(s.dvdt == lagrange ? 0 : 1);
}

// The pivot on the screen at time t: the image centre, the rest offset and
// the excitation, with screen y growing downward.
template <class System>
Point pivot_position(const System& s, int width, int height, double px, double t) {
    const PivotMotion shift = pivot_displacement(s, t);
    return {width / 2 + (shift.x + s.x_offset) * px, height / 2 + (shift.y + s.y_offset) * px};
}

// Canvas calls from positions in pixels, truncated toward zero.
void move_to(Canvas& canvas, Point p);
void line_to(Canvas& canvas, Point p);
void circle(Canvas& canvas, Point centre, double radius);

// Keeps the page's timer stopped while a tick runs. On the way out the timer
// gets its state back, unless a fault ends the tick: the page then stays
// stopped and its button says so.
class TimerHold {
public:
    explicit TimerHold(const Controls& c);
    ~TimerHold();
    TimerHold(const TimerHold&) = delete;
    TimerHold& operator=(const TimerHold&) = delete;

private:
    const Controls& controls_;
    bool was_enabled_;
    int exceptions_;
};

// The tick, and every page's redraw: draws the state at the current time and,
// only when sent by the page's own timer and no body is dragged, advances the
// record by one Runge-Kutta step.
template <class Figure>
void tick(Figure f, const Controls& c, double scale, QObject* sender) {
    auto& s = f.system();
    TimerHold hold(c);
    const int width = c.image->width();
    const int height = c.image->height();
    const double px = f.pixels(std::min(width, height) * scale);
    check_fp_errors();  // an overflowing scale is reported as what it is
    const double t = simulated_time(s);
    f.pivot() = pivot_position(s, width, height, px, t);
    f.place(px);
    check_fp_errors();
    {
        Canvas canvas(*c.image);
        canvas.setBrushStyle(Canvas::BrushStyle::Solid);
        canvas.setBrushColor(Qt::white);
        canvas.fillRect(0, 0, width, height);
        canvas.setPenColor(Qt::black);
        f.lines(canvas);
        canvas.setBrushStyle(Canvas::BrushStyle::Hollow);
        f.circles(canvas, px);
    }
    if (sender == c.timer && (s.drag == -1 || s.drag == 0)) {
        const int n = f.dimension();
        const int taken = s.count;
        s.count = taken + 1;
        clear_fp_errors();
        rk4_step(model_of(s), s.step, n, s.dvdt, s.t0 + static_cast<double>(taken) * s.step, s.state,
                 s.next);
        vector_copy(n, s.next, s.state);
    }
}

// A new white bitmap of the animation panel's size becomes the image's
// picture. The caller redraws.
void resize(const Controls& c, QImage& bitmap);

// A left press grabs the nearest of the pivot (target 0) and the bodies
// (targets 1, 2, ...) within 25 pixels in the larger axis distance; on equal
// distance the earlier one. Any other button does nothing.
template <class Figure>
void press(Figure f, Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    auto& s = f.system();
    s.drag = -1;
    double best = kGrabDistance;
    auto consider = [&](Point p, int target) {
        const double d = std::max(std::fabs(p.x - x), std::fabs(p.y - y));
        if (d < best) {
            s.drag = target;
            best = d;
        }
    };
    consider(f.pivot(), 0);
    for (int k = 1; k <= f.bodies(); ++k) consider(f.body(k), k);
}

// Dragging the pivot moves its rest offset so that it lies under the pointer
// at the current phase of the excitation; dragging body k turns it about its
// joint toward the pointer, stops every motion, and, while the page is
// stopped, makes the pose the initial one. Returns whether the page must
// redraw now (a running page draws at its next tick).
template <class Figure>
bool move(Figure f, const Controls& c, double scale, int x, int y) {
    auto& s = f.system();
    if (s.drag < 0 || s.drag > f.bodies()) return false;
    const bool running = timer_enabled(c.timer);
    if (s.drag == 0) {
        const int width = c.image->width();
        const int height = c.image->height();
        const double px = f.pixels(std::min(width, height) * scale);
        const double t = simulated_time(s);
        const PivotMotion shift = pivot_displacement(s, t);
        const double x_offset = (x - width / 2) / px - shift.x;
        const double y_offset = (y - height / 2) / px - shift.y;
        check_fp_errors();
        s.x_offset = x_offset;
        s.y_offset = y_offset;
    } else {
        const Point joint = f.joint(s.drag);
        const double theta = std::atan2(y - joint.y, joint.x - x) - kHalfPi;
        check_fp_errors();
        const int n = f.dimension();
        s.state[s.drag - 1] = theta;
        if (!running) s.initial[s.drag - 1] = theta;
        for (int i = n / 2; i < n; ++i) s.state[i] = 0.0;
    }
    return !running;
}

template <class System>
void release(System& s) {
    s.drag = -1;
}

// --- pages with a pendulum selector and a number of pendulums ------------

// The selector's items: "pendulum #1" to "pendulum #number", then
// "pendulum #*" for all of them; the first is current. No handler runs.
void refill_selector(QComboBox* selector, int number);

// The selected pendulum's index, or number for "pendulum #*"; nothing when
// the selector has no current item.
std::optional<int> selected(const QComboBox* selector, int number);

// value at the selected pendulum's entry, or at every entry for
// "pendulum #*"; the record is left alone when nothing is selected.
void store_selected(const QComboBox* selector, int number, double* field, double value);

// The number edit's integer. Below 1 it is refused: the edit shows current
// again and nothing is returned. A text that is not an integer throws.
std::optional<int> read_number(QLineEdit* edit, int current);

}  // namespace page
