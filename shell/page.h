// SPDX-License-Identifier: GPL-3.0-or-later
// What the six simulation pages share: start and stop, Reset, the choice of
// the equations, the committed edits, the tick that draws and steps, the
// resize, the mouse drag, and on the pages with a pendulum selector the
// selector and the number of pendulums.
//
// A page is a class of its own (one per tab) derived from Page<Figure>. The
// figure tells the framework about the page's system: how long its state is,
// where its bodies are drawn and what is drawn (the PageFigure concept below).
// The page adds its table of parameter edits (rows), its binding table and its
// handlers, which keep the names of their controls and events and are thin
// calls of the methods here.
#pragma once

#include "files/records.h"
#include "files/setup.h"
#include "models/excitation.h"
#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "shell/conversions.h"
#include "shell/platform.h"
#include "shell/sample.h"
#include "simulation/registry.h"
#include "simulation/stepper.h"
#include "simulation/twin.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPicture>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace page {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kGrabDistance = 25.0;  // pixels, in the larger axis distance
// The twin's rods and bodies, light under the figure.
inline const QColor kTwinColour{190, 190, 190};

// The controls every simulation page has, and on the pages with a variable
// set of pendulums the selector and the number edit (null elsewhere).
struct Controls {
    ImageView* image;
    AnimPanel* panel;
    QPushButton* start_button;
    QPushButton* reset_button;
    QComboBox* equations;
    QLineEdit* gravity;
    QLineEdit* scale;
    QLineEdit* step;
    QLineEdit* wait;
    QLineEdit* x_amplitude;
    QLineEdit* x_frequency;
    QLineEdit* y_amplitude;
    QLineEdit* y_frequency;
    QComboBox* selector = nullptr;
    QLineEdit* number = nullptr;
};

// The same controls by their names on the form (the selector and the
// number edit null where the page has none).
struct ControlNames {
    const char* image;
    const char* panel;
    const char* start_button;
    const char* reset_button;
    const char* equations;
    const char* gravity;
    const char* scale;
    const char* step;
    const char* wait;
    const char* x_amplitude;
    const char* x_frequency;
    const char* y_amplitude;
    const char* y_frequency;
    const char* selector = nullptr;
    const char* number = nullptr;
};

// The controls of those names on the form (std::logic_error for one it
// does not have).
Controls find_controls(QWidget& form, const ControlNames& names);

// What a page's figure provides. F is constructed from the record and read
// or written for the length of one call (the record's equations, energies
// and size are its system's, in the registry):
//   System                    the record type;
//   pixel_factor()            k in px = min(W, H) x scale x k;
//   points(), point(i)        the positions the record keeps of its last
//                             drawing, the pivot first;
//   place(p, px)              every other position from p[0], the pivot, and
//                             the state, written into p (not into the record);
//   lines(canvas)             the rods, in the black pen;
//   circles(canvas, px)       the bodies, with the hollow brush;
//   bodies(), body(k)         the drag candidates after the pivot, k = 1..;
//   joint(k)                  the point body k turns about when dragged;
//   trail(out)                appends the points the trail view follows.
template <class F>
concept PageFigure = requires(F f, const F cf, typename F::System& s, Canvas& canvas, std::span<Point> p, double px,
                              int k, std::vector<Point>& trail) {
    typename F::System;
    requires std::constructible_from<F, typename F::System&>;
    { cf.pixel_factor() } -> std::same_as<double>;
    { cf.points() } -> std::same_as<int>;
    { f.point(k) } -> std::same_as<Point&>;
    cf.place(p, px);
    cf.lines(canvas);
    cf.circles(canvas, px);
    { cf.bodies() } -> std::same_as<int>;
    { cf.body(k) } -> std::same_as<Point>;
    { cf.joint(k) } -> std::same_as<Point>;
    cf.trail(trail);
};

// --- parameter edits as rows --------------------------------------------

enum class Conversion { Real, Degrees };
enum class Redraw { No, Yes };

// The fields an edit can set besides the record's own: the page's zoom, the
// step (after folding the elapsed time into the origin), the timer's wait.
struct ScaleField {};
struct StepField {};
struct WaitField {};

// A scalar of the record, a per-pendulum array written through the selector,
// or one of the page's fields above.
template <class System>
using Field = std::variant<double System::*, Vector System::*, ScaleField, StepField, WaitField>;

// One parameter edit: the control (by its name on the form), the field it
// sets, how its text converts, what must follow a store (a cache of the
// record to refresh), and whether the commit redraws. The page finds the
// control when it is built.
template <class System>
struct Row {
    const char* edit;
    Field<System> field;
    Conversion conversion = Conversion::Real;
    Redraw redraw = Redraw::No;
    void (*then)(System*) = nullptr;
    QLineEdit* control = nullptr;
};

// The edits of the "excitation" and "miscellaneous" tabs, alike on every
// page, in the order the pages fill them.
struct CommonEdits {
    const char* x_amplitude;
    const char* x_frequency;
    const char* y_amplitude;
    const char* y_frequency;
    const char* gravity;
    const char* step;
    const char* scale;
    const char* wait;
};

template <class System>
std::vector<Row<System>> common_rows(const CommonEdits& e) {
    return {
        {e.x_amplitude, &System::x_amplitude, Conversion::Real, Redraw::Yes},
        {e.x_frequency, &System::x_frequency, Conversion::Real, Redraw::Yes},
        {e.y_amplitude, &System::y_amplitude, Conversion::Real, Redraw::Yes},
        {e.y_frequency, &System::y_frequency, Conversion::Real, Redraw::Yes},
        {e.gravity, &System::gravity, Conversion::Real, Redraw::No},
        {e.step, StepField{}, Conversion::Real, Redraw::No},
        {e.scale, ScaleField{}, Conversion::Real, Redraw::Yes},
        {e.wait, WaitField{}, Conversion::Real, Redraw::No},
    };
}

// The page's own rows followed by the common ones.
template <class System>
std::vector<Row<System>> with_common_rows(std::initializer_list<Row<System>> own, const CommonEdits& e) {
    std::vector<Row<System>> rows(own);
    for (const Row<System>& row : common_rows<System>(e)) rows.push_back(row);
    return rows;
}

// The control of that name and type on the form; std::logic_error when the
// form has none (a page and a form that do not belong together).
template <class W>
W* control(QWidget& form, const char* name) {
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::logic_error(std::string("the form has no control ") + name);
    return w;
}

// The edit's text as a value: a real number, or degrees as radians. Nothing
// that is not finite comes back (an overflowing conversion throws).
double read_value(const QLineEdit* edit, Conversion conversion);

// Shows value, or radians as degrees, in the edit, its leading digits in view.
void show_value(QLineEdit* edit, double value, Conversion conversion);

// A text as a value, and a value as the text an edit shows, with the same
// conversions (degrees in the text, radians in the value).
double value_of_text(const QString& text, Conversion conversion);
QString text_of_value(double value, Conversion conversion);

// --- helpers the templates use -------------------------------------------

template <class System>
double simulated_time(const System& s) {
    return s.t0 + static_cast<double>(s.count) * s.step;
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

// The selector's items: "pendulum #1" to "pendulum #number", then
// "pendulum #*" for all of them; the first is current. No handler runs.
void refill_selector(QComboBox* selector, int number);

// Makes the selector editable for the keyboard, however many items it has.
// Typing a pendulum's number (or "*" for "pendulum #*", with or without the
// leading "pendulum #") and Return chooses that item as picking it from the
// list does: the item becomes current and the selector's activated signal
// runs its handler. Text that names no item cannot be typed; Return on an
// unfinished text, or leaving the selector, shows the current item again and
// chooses nothing. Page Up and Page Down choose the item a page of the
// popup's rows before or after the current one, stopping at the first and
// the last. Programmatic changes of the items or the current item still run
// no handler.
void make_selector_typable(QComboBox* selector);

// The item of a selector with count items (the pendulums, then "pendulum #*")
// that text names, as make_selector_typable takes it; nothing for any other
// text.
std::optional<int> typed_item(const QString& text, int count);

// The selected pendulum's index, or number for "pendulum #*"; nothing when
// the selector has no current item.
std::optional<int> selected(const QComboBox* selector, int number);

// value at the selected pendulum's entry, or at every entry for
// "pendulum #*"; the record is left alone when nothing is selected.
void store_selected(const QComboBox* selector, int number, double* field, double value);

// The number edit's integer. Below 1 it is refused: the edit shows current
// again and nothing is returned. Above most it is refused with an error that
// names the text and the range, and the edit shows current again. A text
// that is not an integer throws, and the edit keeps it (as every edit does).
std::optional<int> read_number(QLineEdit* edit, int current, int most);

// A page timer: 10 ms, precise, stopped.
QTimer* new_page_timer(QObject* owner);

// --- the page --------------------------------------------------------------

// What every page is, whatever its system: the Qt side (its timer, bitmap and
// zoom, the binding of its controls through the guard) and a view of its
// record for the window's tests and views.
class PageBase : public QObject {
    Q_OBJECT

public:
    // The bitmap last made for the page's image, and the user's zoom.
    QImage bitmap;
    double scale = 1.0;

    const Controls& controls() const { return controls_; }
    // The page's tab in the window's page control, and its caption.
    QWidget* tab() const { return controls_.panel->parentWidget(); }
    QString title() const;
    QTimer* timer() const { return timer_; }

    // The record seen from outside.
    virtual int dimension() const = 0;
    virtual const double* current_state() const = 0;
    virtual int steps_taken() const = 0;
    virtual double time() const = 0;
    virtual int drag_target() const = 0;
    // Drag candidate k at the last drawing: 0 the pivot, 1.. the bodies.
    virtual Point candidate(int k) const = 0;
    virtual int bodies() const = 0;
    virtual bool hamilton() const = 0;
    virtual double gravity() const = 0;
    virtual double step() const = 0;
    // The number of pendulums (on the pages with a selector, the record's
    // number).
    virtual int pendulum_count() const = 0;
    // The page's drive frequencies: the pivot's x and y shaking and the
    // torque of pendulum k (0-based), for the views that strobe.
    virtual double x_frequency() const = 0;
    virtual double y_frequency() const = 0;
    virtual double torque_frequency(int k) const = 0;
    // The page's system in the registry.
    virtual const sim::System& system_info() const = 0;
    // The page's tick as its own timer runs it, and its redraw, each through
    // the guard.
    void run_tick();
    void run_redraw();

    // The image's context menu (right button). It is empty here; the window
    // puts the views' entries in it.
    QMenu* const view_menu;

    // The integrator the page steps with: fixed-step Runge-Kutta 4 at start.
    // An adaptive one still advances the simulated time by one page step per
    // tick, in as many substeps as its tolerance asks for, starting from the
    // substep the last tick ended with. The choice stays through Reset and a
    // change of form or number, which, like a drag and every commit, forget
    // the substep.
    const IntegratorChoice& integrator() const { return stepper_.integrator(); }
    const AdaptiveMemory& adaptive_memory() const { return stepper_.memory(); }
    void choose_integrator(IntegratorKind kind);
    // A tolerance outside (0, 1] is refused (an error that names the value)
    // and nothing changes.
    void set_tolerance(double tolerance);

    // The page as a setup file keeps it: its record, form, integrator,
    // tolerance, wait and scale.
    virtual files::Setup setup() const = 0;
    // Puts a setup of this page in place, all or nothing: one that does not
    // validate, whose pendulums cannot be had, or whose picture cannot be
    // drawn at the page's size, throws and leaves the page exactly as it
    // was (a SetupError whose message starts with `what`, or
    // std::bad_alloc). Otherwise the record (its state and clock included),
    // the integrator, the wait and the scale become the setup's, the edits
    // and the selector show them, the views start a new run from its state,
    // and the page is redrawn; a running page goes on running.
    virtual void open(const files::Setup& setup, const msg::Message& what) = 0;
    // Draws the figure as last drawn, with the views that draw on it, onto
    // the canvas (the SVG picture).
    virtual void paint(Canvas& canvas) = 0;

    // The initial state (Reset's) as the angles and their rates, N each, in
    // radians and radians per unit time, whatever the form.
    virtual void initial_pose(std::vector<double>& angles, std::vector<double>& rates) const = 0;
    // The initial state from angles and rates (N each); in Hamilton's form
    // the momenta follow from the rates at that pose at time 0. Then Reset,
    // as the button does. All or nothing: a state that cannot be computed
    // throws FloatingPointError with the page as it was.
    virtual void set_initial_pose(const std::vector<double>& angles, const std::vector<double>& rates) = 0;

    // The normal modes of the page's system about its stable rest, as its
    // parameters stand (ModesError, std::bad_alloc, FloatingPointError).
    virtual NormalModes modes() const = 0;
    // Moves whenever the modes may have changed: every restart and commit.
    std::uint64_t parameter_changes() const { return stepper_.parameter_changes(); }
    // The initial state becomes mode k (from 0) at the amplitude (radians):
    // the rest plus the amplitude times the shape, every rate zero; then
    // Reset, as the button does.
    void start_in_mode(int k, double amplitude);

    // The views that watch the page, not owned. A sink takes a sample after
    // every step and after every other change of the motion; when it is
    // added, it is first given the state as it stands, as a Restart. A
    // picture view draws under and over every drawing of the figure; adding
    // or removing one redraws the page (unless told not to).
    void add_sink(page::SampleSink* sink) { stepper_.add_sink(sink); }
    void remove_sink(page::SampleSink* sink) { stepper_.remove_sink(sink); }
    void add_picture_view(page::PictureView* view);
    void remove_picture_view(page::PictureView* view, bool redraw = true);

    // The twin (simulation/twin.h), hidden at start: a second copy of the
    // page's system started from its state with one angle moved by delta
    // (the pendulum last picked in the selector, the last one otherwise),
    // stepped with every step of the page and started again by every Reset,
    // commit, drag and opened setup; drawn light under the figure. A fault
    // in its step stops it, never the page: it stays drawn where it stopped
    // and a box on the picture says why. show_twin refuses a twin whose
    // memory cannot be had (an error naming its pendulums, nothing shown);
    // set_twin refuses a delta outside [1e-15, 0.1] or a tau outside
    // (0, 1e6] (an error naming the value, nothing changed) and starts a
    // shown twin anew. Each redraws the page. A hidden twin costs nothing.
    const sim::Twin* twin() const { return stepper_.twin(); }
    const sim::TwinSettings& twin_settings() const { return stepper_.twin_settings(); }
    void show_twin();
    void hide_twin();
    void set_twin(double delta, double renormalisation);
    // The text of the box a stopped twin shows; empty while it runs or when
    // hidden.
    QString twin_stop_text() const;

protected:
    PageBase(QObject* parent, const Controls& controls);

    // The tick handler with a sender (timer: a step is taken).
    virtual void tick(QObject* sender) = 0;

    // Binding: every handler runs through the guard.
    void on_click(QPushButton* button, std::function<void(QObject*)> handler);
    void on_return(QLineEdit* edit, std::function<void(QObject*)> handler);
    void on_choice(QComboBox* combo, std::function<void(QObject*)> handler);
    void on_timeout(std::function<void(QObject*)> handler);
    void on_resize(std::function<void(QObject*)> handler);
    void on_mouse(std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> down,
                  std::function<void(Qt::KeyboardModifiers, int, int)> move,
                  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> up);

    // Start or stop: the button reads "Disactive" while the timer runs.
    void toggle_timer();
    // One step of the stepper. A fault of the step is told with the time of
    // the failed step and, on the fixed step, what carries the motion on
    // (sim::failed_step_message, the fault's own message first); the record
    // keeps the state before the step, its count raised.
    void take_step();
    // A new white bitmap of the animation panel's size becomes the image's
    // picture. The caller redraws.
    void new_bitmap_for_panel();

    QTimer* const timer_;
    const Controls controls_;
    // True while the timer's own tick runs: its drawing is paced to the
    // screen's frames (ImageView::frame_due). A tick called otherwise (a
    // redraw, a test, a benchmark) always draws.
    bool paced_ = false;
    // How the record steps; attached to it by the page.
    sim::Stepper stepper_;
    std::vector<page::PictureView*> pictures_;
};

// Keeps the page's timer stopped while a tick runs. On the way out the timer
// gets its state back, unless a fault ends the tick: the page then stays
// stopped and its button says so.
class TimerHold {
public:
    TimerHold(QTimer* timer, QPushButton* start_button);
    ~TimerHold();
    TimerHold(const TimerHold&) = delete;
    TimerHold& operator=(const TimerHold&) = delete;

private:
    QTimer* timer_;
    QPushButton* start_button_;
    bool was_enabled_;
    int exceptions_;
};

template <class System>
concept HasPendulumSelector = requires(System s) { s.number; };

// The framework's side of a page: its record, and every handler's behaviour.
template <PageFigure Figure>
class Page : public PageBase {
public:
    using System = typename Figure::System;

    // The system record, owned by the page.
    System system;

    int dimension() const override { return 2 * pendulum_count(); }
    const double* current_state() const override { return system.state; }
    int steps_taken() const override { return system.count; }
    double time() const override { return simulated_time(system); }
    int drag_target() const override { return system.drag; }
    Point candidate(int k) const override {
        if (!sized()) return {};
        Figure f = figure();
        return k == 0 ? f.point(0) : f.body(k);
    }
    int bodies() const override { return figure().bodies(); }
    bool hamilton() const override { return system.dvdt == system_info().hamilton; }
    double gravity() const override { return system.gravity; }
    double step() const override { return system.step; }
    int pendulum_count() const override { return view().pendulums(); }
    const sim::System& system_info() const override { return sim::system_of<System>(); }
    double x_frequency() const override { return system.x_frequency; }
    double y_frequency() const override { return system.y_frequency; }
    double torque_frequency(int k) const override {
        if constexpr (requires { system.torque_frequency1; })
            return k == 0 ? system.torque_frequency1 : system.torque_frequency2;
        else
            return system.torque_frequency[k];
    }

protected:
    Page(QWidget& form, QObject* parent, const Controls& controls, std::vector<Row<System>> rows)
        : PageBase(parent, controls), form_(form), rows_(std::move(rows)) {
        for (Row<System>& row : rows_) row.control = control<QLineEdit>(form_, row.edit);
        stepper_.attach(view());
    }

    Figure figure() const { return Figure{const_cast<System&>(system)}; }
    // The record through its registry entry.
    sim::RecordView view() const { return {sim::system_of<System>(), const_cast<System*>(&system)}; }

    // Binds every row's edit to the generic commit, and the common handlers.
    void bind_rows() {
        for (const Row<System>& row : rows_) {
            on_return(row.control, [this, &row](QObject* sender) { commit(row, sender); });
        }
    }

    // The page's share of the window's construction, after the number commit
    // and the selector where the page has them: the record's scalar fields
    // fill their edits in row order, the scale becomes 1, the wait edit shows
    // the timer's interval, the combo box the record's form; then Reset draws.
    void construct() {
        scale = 1.0;
        stepper_.choose_twin_pendulum(-1);  // the last, until one is picked
        show_scalars();
        reset(nullptr);
    }

    // The record's scalar fields (and the page's scale, step and wait) in
    // their edits, in row order, and its form in the combo box.
    void show_scalars() {
        for (const Row<System>& row : rows_) {
            if (!std::holds_alternative<Vector System::*>(row.field)) fill(row);
        }
        controls_.equations->setCurrentIndex(view().form() == sim::Form::Lagrange ? 0 : 1);
    }

    // Reset: the initial state becomes the current one at time 0, redrawn.
    void reset(QObject* sender) {
        stepper_.reset();
        tick(sender);
    }

    // Item 0 is the Lagrange form; any other item, or none, the Hamilton
    // form. The state is not converted between the forms: the page resets.
    void choose_form(QObject* sender) {
        view().set_form(controls_.equations->currentIndex() == 0 ? sim::Form::Lagrange : sim::Form::Hamilton);
        reset(sender);
    }

    // One commit of any row: the value is converted and checked into a local
    // and stored only when it is finite; a per-pendulum field goes to the
    // selected pendulum or to every one. The step edit folds the elapsed time
    // into the origin first, so the simulated time is continuous across a
    // change of step (also when the new text is rejected).
    void commit(const Row<System>& row, QObject* sender) {
        QLineEdit* edit = row.control;
        if (std::holds_alternative<WaitField>(row.field)) {
            set_timer_interval(timer_, text_to_integer(edit->text()));
            return;
        }
        if (std::holds_alternative<StepField>(row.field)) {
            const double t0 = simulated_time(system);
            check_fp_errors();
            system.t0 = t0;
            system.count = 0;
        }
        const double value = read_value(edit, row.conversion);
        std::visit(
            [&](auto field) {
                using F = decltype(field);
                if constexpr (std::is_same_v<F, double System::*>) {
                    system.*field = value;
                } else if constexpr (std::is_same_v<F, Vector System::*>) {
                    if constexpr (HasPendulumSelector<System>)
                        store_selected(controls_.selector, system.number, system.*field, value);
                } else if constexpr (std::is_same_v<F, ScaleField>) {
                    scale = value;
                } else if constexpr (std::is_same_v<F, StepField>) {
                    system.step = value;
                }
            },
            row.field);
        if (row.then) row.then(&system);
        stepper_.changed();
        if (row.redraw == Redraw::Yes) tick(sender);
    }

    // The edit of a row shows its field (for a per-pendulum field, pendulum i's
    // entry).
    void fill(const Row<System>& row, int i = 0) {
        QLineEdit* edit = row.control;
        std::visit(
            [&](auto field) {
                using F = decltype(field);
                if constexpr (std::is_same_v<F, double System::*>)
                    show_value(edit, system.*field, row.conversion);
                else if constexpr (std::is_same_v<F, Vector System::*>)
                    show_value(edit, (system.*field)[i], row.conversion);
                else if constexpr (std::is_same_v<F, ScaleField>)
                    show_value(edit, scale, row.conversion);
                else if constexpr (std::is_same_v<F, StepField>)
                    show_value(edit, system.step, row.conversion);
                else
                    edit->setText(integer_to_text(timer_->interval()));
            },
            row.field);
    }

    // The selector: when a pendulum is chosen the per-pendulum edits show its
    // fields in row order; "pendulum #*", or no item, leaves them as they are.
    // Returns the selected index (number for "pendulum #*"), if any.
    std::optional<int> show_selected()
        requires HasPendulumSelector<System>
    {
        const std::optional<int> s = selected(controls_.selector, system.number);
        if (s && *s < system.number) {
            for (const Row<System>& row : rows_)
                if (std::holds_alternative<Vector System::*>(row.field)) fill(row, *s);
        }
        // The twin moves this pendulum's angle from its next start on.
        stepper_.choose_twin_pendulum(s && *s < system.number ? *s : -1);
        return s;
    }

    // The number commit: below 1 the edit shows the current number again;
    // above most it is refused, and so is a number whose arrays cannot be
    // had; in both cases nothing changes but the edit, which shows the number
    // in force again. Otherwise set_number gives the
    // record its new pendulums (all of its arrays or none), the selector is
    // refilled with the first item current, and Reset starts the new system
    // and draws it. A running timer keeps running.
    void commit_number(QObject* sender, int most, void (*set_number)(System*, int))
        requires HasPendulumSelector<System>
    {
        const std::optional<int> n = read_number(controls_.number, system.number, most);
        if (!n) return;
        try {
            set_number(&system, *n);
        } catch (const std::bad_alloc&) {
            // Told in the words of the number edit rather than the allocator's;
            // the edit shows the number in force again.
            controls_.number->setText(integer_to_text(system.number));
            throw msg::Error(msg::Message(msg::Id::NoMemoryForPendulums, {std::to_string(*n)}));
        }
        refill_selector(controls_.selector, system.number);
        stepper_.choose_twin_pendulum(-1);
        reset(sender);
    }

    // The tick, and every page's redraw: draws the state at the current time
    // and, only when sent by the page's own timer and no body is dragged,
    // advances the record by one Runge-Kutta step. The positions are computed
    // and checked before the record keeps them, so a fault leaves the last
    // good drawing's positions for the hit test.
    // A record that could not be given its pendulums (its arrays are not
    // there) is neither drawn, stepped nor dragged.
    bool sized() const {
        if constexpr (HasPendulumSelector<System>)
            return system.number >= 1;
        else
            return true;
    }

    void tick(QObject* sender) override {
        if (!sized()) return;
        Figure f = figure();
        TimerHold hold(timer_, controls_.start_button);
        const double px = place_checked(f, system, scale, placed_);
        for (int i = 0; i < f.points(); ++i) f.point(i) = placed_[static_cast<std::size_t>(i)];
        traced_.clear();
        if (!pictures_.empty()) f.trail(traced_);
        twin_drawn_ = stepper_.twin() && place_twin(px);
        if (paced_ && sender == timer_ && !controls_.image->frame_due()) {
            // The screen would show this moment no sooner than the next
            // tick's: the views keep it, nothing is drawn.
            const Drawing passed = drawing_at(simulated_time(system), controls_.image->width(), controls_.image->height());
            for (PictureView* view : pictures_) view->pass(passed);
            controls_.image->pass_frame();
        } else {
            Canvas canvas(*controls_.image);
            paint_with(canvas, f, px, simulated_time(system), controls_.image->width(), controls_.image->height());
        }
        if (sender == timer_ && (system.drag == -1 || system.drag == 0)) take_step();
    }

    // The pixel scale of record s at the page's size and the zoom, and the
    // positions of its pivot and bodies at its current state, into p; each
    // checked to be drawable (FloatingPointError otherwise), none kept.
    double place_checked(Figure& f, const System& s, double zoom, std::vector<Point>& p) const {
        const int width = controls_.image->width();
        const int height = controls_.image->height();
        const double px = std::min(width, height) * zoom * f.pixel_factor();
        check_fp_errors();  // an overflowing scale is reported as what it is
        p.resize(static_cast<std::size_t>(f.points()));
        p[0] = pivot_position(s, width, height, px, simulated_time(s));
        f.place(p, px);
        check_fp_errors();
        for (const Point& q : p) {  // every position must be drawable
            truncate_to_int(q.x);
            truncate_to_int(q.y);
        }
        return px;
    }

    // The twin's figure, over the twin's own record.
    Figure twin_figure() const { return Figure{*static_cast<System*>(stepper_.twin()->record().record())}; }

    // The twin's positions at its state, as the figure's are placed, kept in
    // its record when every one lies within 10^9 pixels; false (nothing
    // kept) otherwise, or on a fault. Never throws: the twin's pose cannot
    // stop the page.
    bool place_twin(double px) {
        Figure f = twin_figure();
        const System& s = *static_cast<const System*>(stepper_.twin()->record().record());
        twin_placed_.resize(static_cast<std::size_t>(f.points()));
        const double placed = value_or_nan([&] {
            twin_placed_[0] = pivot_position(s, controls_.image->width(), controls_.image->height(), px,
                                             simulated_time(s));
            f.place(twin_placed_, px);
            check_fp_errors();
            for (const Point& q : twin_placed_)
                if (!(std::fabs(q.x) <= 1e9 && std::fabs(q.y) <= 1e9)) return 0.0;
            return 1.0;
        });
        if (placed != 1.0) return false;
        for (int i = 0; i < f.points(); ++i) f.point(i) = twin_placed_[static_cast<std::size_t>(i)];
        return true;
    }

    // What the views are told of a drawing at time t.
    Drawing drawing_at(double t, int width, int height) const {
        const IntegratorChoice& integrator = stepper_.integrator();
        const bool adaptive = integrator.kind != IntegratorKind::RungeKutta4;
        return {t, width, height, traced_, integrator_name(integrator.kind), adaptive,
                adaptive ? stepper_.memory().substeps : 1};
    }

    // The picture: white, the views under the figure, the twin light, the
    // rods in black, the bodies hollow, the views over it, and the box of a
    // stopped twin.
    void paint_with(Canvas& canvas, Figure& f, double px, double t, int width, int height) {
        const Drawing drawing = drawing_at(t, width, height);
        canvas.begin_crowd();
        canvas.setBrushStyle(Canvas::BrushStyle::Solid);
        canvas.setBrushColor(Qt::white);
        canvas.fillRect(0, 0, width, height);
        for (PictureView* view : pictures_) view->draw_under(canvas, drawing);
        if (twin_drawn_ && stepper_.twin()) {
            // A body too large to draw leaves the rest of the twin undrawn.
            value_or_nan([&] {
                const Figure twin = twin_figure();
                canvas.setPenColor(kTwinColour);
                twin.lines(canvas);
                canvas.setBrushStyle(Canvas::BrushStyle::Hollow);
                twin.circles(canvas, px);
                return 0.0;
            });
            canvas.setBrushStyle(Canvas::BrushStyle::Solid);
        }
        canvas.setPenColor(Qt::black);
        f.lines(canvas);
        canvas.setBrushStyle(Canvas::BrushStyle::Hollow);
        f.circles(canvas, px);
        canvas.end_crowd();
        for (PictureView* view : pictures_) view->draw_over(canvas, drawing);
        if (stepper_.twin() && !stepper_.twin()->running()) {
            const int line = QFontMetrics(controls_.image->font()).lineSpacing();
            canvas.textBox(2, height - line - 6, {twin_stop_text()});
        }
    }

    void paint(Canvas& canvas) override {
        if (!sized()) return;
        Figure f = figure();
        const int width = controls_.image->width();
        const int height = controls_.image->height();
        const double px = std::min(width, height) * scale * f.pixel_factor();
        paint_with(canvas, f, px, simulated_time(system), width, height);
    }

    files::Setup setup() const override {
        const IntegratorChoice& integrator = stepper_.integrator();
        const files::PageSettings settings{files::integrator_key_of(integrator.kind), integrator.tolerance,
                                           timer_->interval(), scale};
        return files::capture(system, settings);
    }

    void initial_pose(std::vector<double>& angles, std::vector<double>& rates) const override {
        const sim::RecordView r = view();
        const int n = r.pendulums();
        angles.assign(system.initial, system.initial + n);
        rates.resize(static_cast<std::size_t>(n));
        clear_fp_errors();
        r.rates_of(0.0, system.initial, rates.data());
    }

    NormalModes modes() const override {
        const sim::RecordView r = view();
        return r.system().modes(r.model());
    }

    void set_initial_pose(const std::vector<double>& angles, const std::vector<double>& rates) override {
        const sim::RecordView r = view();
        const int n = r.pendulums();
        if (static_cast<int>(angles.size()) != n || static_cast<int>(rates.size()) != n)
            throw std::invalid_argument("an initial pose of another number of pendulums");
        std::vector<double> state(static_cast<std::size_t>(2 * n));
        clear_fp_errors();
        r.state_of(0.0, angles.data(), rates.data(), state.data());
        vector_copy(2 * n, state.data(), system.initial);
        reset(nullptr);
    }

    // The setup goes first into a record of its own, which must draw at the
    // page's size and the setup's scale; only then into the page's.
    void open(const files::Setup& setup, const msg::Message& what) override {
        {
            System trial;
            files::apply(setup, trial);
            try {
                Figure f{trial};
                std::vector<Point> p;
                const double px = place_checked(f, trial, setup.settings.scale, p);
                for (int i = 0; i < f.points(); ++i) f.point(i) = p[static_cast<std::size_t>(i)];
                QPicture picture;
                Canvas canvas(picture, controls_.image->font());
                f.lines(canvas);
                f.circles(canvas, px);
            } catch (const FloatingPointError& e) {
                clear_fp_errors();
                // Why it is refused (msg::Id::CannotDraw), before the fault.
                throw files::SetupError(msg::Message(what).then(msg::Id::CannotDraw).then(e.message()), "");
            }
        }
        files::apply(setup, system);  // all or nothing; nothing else has changed yet
        scale = setup.settings.scale;
        set_timer_interval(timer_, setup.settings.wait);
        stepper_.set_integrator({files::integrator_kind(setup.settings.integrator), setup.settings.tolerance});
        if constexpr (HasPendulumSelector<System>) {
            if (controls_.number) {
                refill_selector(controls_.selector, system.number);
                controls_.number->setText(integer_to_text(system.number));
            }
            show_selected();
            stepper_.choose_twin_pendulum(-1);
        }
        show_scalars();
        stepper_.restarted();
        tick(nullptr);
    }

    // Resize: a new bitmap of the panel's size, then a redraw.
    void resize(QObject* sender) {
        new_bitmap_for_panel();
        tick(sender);
    }

    // A left press grabs the nearest of the pivot (target 0) and the bodies
    // (targets 1, 2, ...) within 25 pixels in the larger axis distance; on
    // equal distance the earlier one. Any other button does nothing.
    void press(Qt::MouseButton button, int x, int y) {
        if (button != Qt::LeftButton || !sized()) return;
        Figure f = figure();
        system.drag = -1;
        double best = kGrabDistance;
        auto consider = [&](Point p, int target) {
            const double d = std::max(std::fabs(p.x - x), std::fabs(p.y - y));
            if (d < best) {
                system.drag = target;
                best = d;
            }
        };
        consider(f.point(0), 0);
        for (int k = 1; k <= f.bodies(); ++k) consider(f.body(k), k);
    }

    // Dragging the pivot moves its rest offset so that it lies under the
    // pointer at the current phase of the excitation; dragging body k turns it
    // about its joint toward the pointer, stops every motion, and, while the
    // page is stopped, makes the pose the initial one. A stopped page redraws
    // at once; a running one at its next tick.
    void move(QObject* sender, int x, int y) {
        if (!sized()) return;
        Figure f = figure();
        if (system.drag < 0 || system.drag > f.bodies()) return;
        const bool running = timer_enabled(timer_);
        if (system.drag == 0) {
            ImageView* image = controls_.image;
            const int width = image->width();
            const int height = image->height();
            const double px = std::min(width, height) * scale * f.pixel_factor();
            const PivotMotion shift = pivot_displacement(system, simulated_time(system));
            const double x_offset = (x - width / 2) / px - shift.x;
            const double y_offset = (y - height / 2) / px - shift.y;
            check_fp_errors();
            system.x_offset = x_offset;
            system.y_offset = y_offset;
        } else {
            const Point joint = f.joint(system.drag);
            const double theta = std::atan2(y - joint.y, joint.x - x) - kHalfPi;
            check_fp_errors();
            const int n = view().dimension();
            system.state[system.drag - 1] = theta;
            if (!running) system.initial[system.drag - 1] = theta;
            for (int i = n / 2; i < n; ++i) system.state[i] = 0.0;
        }
        stepper_.moved();  // the state alone: the rest and the modes stay
        if (!running) tick(sender);
    }

    void release() { system.drag = -1; }

    // A page's binding table: each row a control of the form by its name (or
    // the page's timer) and the handler of its event, which the control's
    // kind decides: a button's click, a combo box's choice, an edit's Return,
    // the animation panel's resize. The image's three mouse handlers come
    // apart. The rows' edits are bound to the generic commit.
    template <class P>
    struct Binding {
        std::variant<const char*, QTimer* const P::*> control;
        void (P::*handler)(QObject*);
    };
    template <class P>
    struct MouseBinding {
        void (P::*down)(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int);
        void (P::*move)(QObject*, Qt::KeyboardModifiers, int, int);
        void (P::*up)(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int);
    };

    template <class P>
    void bind(std::span<const Binding<P>> table, const MouseBinding<P>& mouse) {
        P* self = static_cast<P*>(this);
        for (const Binding<P>& row : table) {
            auto handler = [self, h = row.handler](QObject* sender) { (self->*h)(sender); };
            if (!std::holds_alternative<const char*>(row.control)) {
                on_timeout(handler);
                continue;
            }
            QWidget* w = control<QWidget>(form_, std::get<const char*>(row.control));
            if (auto* button = qobject_cast<QPushButton*>(w))
                on_click(button, handler);
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                on_choice(combo, handler);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                on_return(edit, handler);
            else if (w == controls_.panel)
                on_resize(handler);
            else
                throw std::logic_error(std::string("no event of ") + std::get<const char*>(row.control) + " is bound");
        }
        ImageView* image = controls_.image;
        on_mouse([self, image, h = mouse.down](Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                                                int y) { (self->*h)(image, b, m, x, y); },
                 [self, image, h = mouse.move](Qt::KeyboardModifiers m, int x, int y) { (self->*h)(image, m, x, y); },
                 [self, image, h = mouse.up](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                     (self->*h)(image, b, m, x, y);
                 });
        bind_rows();
    }

    QWidget& form_;
    std::vector<Row<System>> rows_;

private:
    std::vector<Point> placed_;  // the positions of a tick, before they are kept
    std::vector<Point> traced_;  // the trail's points of a drawing
    std::vector<Point> twin_placed_;  // the twin's, before they are kept
    bool twin_drawn_ = false;         // the twin's positions of the last tick are kept
};

}  // namespace page
