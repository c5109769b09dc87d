// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/page.h"

#include "simulation/run.h"
#include "simulation/start.h"
#include "shell/guard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTabWidget>
#include <QValidator>

#include <memory>
#include <utility>

namespace page {

// Carries values between a page's widgets and its simulation, and runs the events that drive it.
// Edit text is converted and checked before it is stored; angles shown in degrees are held in
// radians. PageBase's on_ methods connect widget signals to handlers inside guarded(), so a
// failure ends in the error box. run_tick and run_redraw both call tick(), with the timer for a
// tick and null for a redraw, and changes to the twin end in such a redraw.
double value_of_text(const QString& text, Conversion conversion) {
    double value = text_to_real(text);
    if (conversion == Conversion::Degrees) {
        // Flags left by the parsing are dropped, so that the check below reports this product
        // alone.
        clear_fp_errors();
        // The product with pi comes first: 90 goes through 282.743 to 1.5708, and a value above
        // about 5.7e307 overflows on the way although its radians would fit a double.
        value = value * kPi * (1.0 / 180.0);
        check_fp_errors();  // 1e308 degrees overflow: nothing is stored
    }
    return value;
}

QString text_of_value(double value, Conversion conversion) {
    if (conversion == Conversion::Degrees) value = value * 180.0 * (1.0 / kPi);
    return real_to_text(value);
}

double read_value(const QLineEdit* edit, Conversion conversion) { return value_of_text(edit->text(), conversion); }

void show_value(QLineEdit* edit, double value, Conversion conversion) {
    edit->setText(text_of_value(value, conversion));
    edit->setCursorPosition(0);  // a long number shows its leading digits
}

// A coordinate that is not finite or does not fit an int throws before the canvas is touched.
// DistinctSegments repeats this conversion to hit the same pixels, so the two must change
// together.
void move_to(Canvas& canvas, Point p) { canvas.moveTo(truncate_to_int(p.x), truncate_to_int(p.y)); }

void line_to(Canvas& canvas, Point p) { canvas.lineTo(truncate_to_int(p.x), truncate_to_int(p.y)); }

void circle(Canvas& canvas, Point centre, double radius) {
    // A radius that overflowed is reported as such rather than as the
    // coordinate it would make. (Tested directly: the drawing calls before it
    // may have touched the status flags.)
    if (std::isinf(radius)) throw FloatingPointError(FloatingPointError::Kind::Overflow);
    // The edges are truncated one by one, so equal radii can give boxes a pixel apart: radius 3.2
    // about 10.5 spans 7 to 13, about 10.9 it spans 7 to 14. CircleRun must keep the same
    // arithmetic.
    canvas.ellipse(truncate_to_int(centre.x - radius), truncate_to_int(centre.y - radius),
                   truncate_to_int(centre.x + radius), truncate_to_int(centre.y + radius));
}

// The items go in as one list, and the list view is told that they are all
// of one height, so that a popup of 10,000 items need not measure each.
void refill_selector(QComboBox* selector, int number) {
    // Index k - 1 names pendulum k, and the last index, equal to number, means all of them;
    // typed_item and store_selected rely on this. For 3 pendulums the indexes 0 to 3 are #1, #2,
    // #3 and #*.
    QStringList items;
    items.reserve(number + 1);
    for (int k = 1; k <= number; ++k) items << QStringLiteral("pendulum #%1").arg(k);
    items << QStringLiteral("pendulum #*");
    if (auto* list = qobject_cast<QListView*>(selector->view())) list->setUniformItemSizes(true);
    selector->clear();
    selector->addItems(items);
    selector->setCurrentIndex(0);
}

namespace {

// Has to equal the start of the names refill_selector writes, since typed_item strips it to find
// the number.
const QString kItemPrefix = QStringLiteral("pendulum #");

// What may stand in the selector's edit: a prefix of an item's name or of a
// pendulum's number is unfinished; a text that can never name an item (a
// letter, a leading zero, a number above the pendulums) is refused.
class SelectorText : public QValidator {
public:
    // The selector is also the parent, so the validator is deleted with it.
    explicit SelectorText(QComboBox* selector) : QValidator(selector), selector_(selector) {}

    // With 12 pendulums, "7" and "pendulum #12" are acceptable, "pend", "pendulum #" and an empty
    // text are intermediate, and "13" or "pendulum #0" is invalid, which makes the edit refuse the
    // keystroke.
    State validate(QString& input, int&) const override {
        if (typed_item(input, selector_->count())) return Acceptable;
        QStringView rest(input);
        if (rest.startsWith(kItemPrefix))
            rest = rest.mid(kItemPrefix.size());
        else if (kItemPrefix.startsWith(rest))
            return Intermediate;
        return rest.isEmpty() ? Intermediate : Invalid;
    }

    // An unfinished text becomes the current item's name again.
    void fixup(QString& input) const override {
        if (selector_->currentIndex() >= 0) input = selector_->itemText(selector_->currentIndex());
    }

    // Page Up and Page Down, pressed on the selector itself (the popup pages
    // its own list).
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Page Up on the numeric pad carries the keypad modifier, so that one is ignored; with
        // Ctrl, Shift or Alt held the key goes on to its usual receiver.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const int direction = key->key() == Qt::Key_PageUp ? -1 : key->key() == Qt::Key_PageDown ? +1 : 0;
        if (direction == 0 || selector_->count() == 0) return false;
        const int page = std::max(1, selector_->maxVisibleItems());
        // No current item (-1) counts as the first.
        const int from = std::max(0, selector_->currentIndex());
        // The move stops at the ends: with 25 items, a page of 10 and item 20 current, Page Down
        // asks for 30 and gets 24.
        choose(selector_, std::clamp(from + direction * page, 0, selector_->count() - 1));
        return true;
    }

    // index becomes the current item, as the user's choice; choosing the
    // item already current runs no handler, as in the list.
    static void choose(QComboBox* selector, int index) {
        if (index == selector->currentIndex()) {
            // The index is unchanged, but the edit may hold a bare number such as "3", which
            // becomes the full name again.
            selector->setEditText(selector->itemText(index));
            return;
        }
        // setCurrentIndex does not emit activated, so it is emitted by hand, after the index has
        // changed as in a pick from the list: on_choice needs currentIndexChanged to come first.
        selector->setCurrentIndex(index);
        emit selector->activated(index);
        emit selector->textActivated(selector->itemText(index));
    }

private:
    QComboBox* selector_;
};

}  // namespace

std::optional<int> typed_item(const QString& text, int count) {
    QStringView rest(text);
    if (rest.startsWith(kItemPrefix)) rest = rest.mid(kItemPrefix.size());
    // The last item stands for all pendulums and is not counted. With count 4, "3" gives index 2,
    // "*" gives 3 and "4" gives nothing.
    const int pendulums = count - 1;
    if (pendulums < 1) return std::nullopt;
    if (rest == u"*") return pendulums;
    // At most nine digits, so the largest number read, 999999999, fits an int and toInt below
    // cannot overflow.
    if (rest.isEmpty() || rest.size() > 9 || rest.front() == u'0') return std::nullopt;
    for (QChar c : rest)
        if (c < u'0' || c > u'9') return std::nullopt;
    const int k = rest.toInt();
    if (k > pendulums) return std::nullopt;
    return k - 1;
}

void make_selector_typable(QComboBox* selector) {
    // Must come before the rest: a combo box has no line edit until it is editable.
    selector->setEditable(true);
    // Otherwise Enter would add the typed text to the list as a new item, and indexes would no
    // longer match pendulums.
    selector->setInsertPolicy(QComboBox::NoInsert);
    selector->setCompleter(nullptr);  // the numbers are typed, not completed
    QLineEdit* edit = selector->lineEdit();
    auto* text = new SelectorText(selector);
    edit->setValidator(text);
    // The filter watches both the selector and its edit, since a key press may be delivered to
    // either.
    selector->installEventFilter(text);
    edit->installEventFilter(text);
    // The validator is the connection's context object, so the lambda is not called once it is
    // gone.
    QObject::connect(edit, &QLineEdit::returnPressed, text, [selector, edit] {
        if (const std::optional<int> index = typed_item(edit->text(), selector->count()))
            SelectorText::choose(selector, *index);
    });
    // Enter emits returnPressed first, so a number just chosen is already current here. When focus
    // is lost without Enter, the typed text is dropped for the current item's name.
    QObject::connect(edit, &QLineEdit::editingFinished, text, [selector, edit] {
        const int current = selector->currentIndex();
        if (current >= 0 && edit->text() != selector->itemText(current)) selector->setEditText(selector->itemText(current));
    });
}

// Returns nothing when no item is current, the pendulum's index, or number itself for all; an
// index beyond number is also taken as all.
std::optional<int> selected(const QComboBox* selector, int number) {
    const int s = selector->currentIndex();
    if (s < 0) return std::nullopt;
    return std::min(s, number);
}

// field must have room for number values. With number 3, index 1 writes field[1] alone and index 3
// writes all three.
void store_selected(const QComboBox* selector, int number, double* field, double value) {
    const std::optional<int> s = selected(selector, number);
    if (!s) return;
    if (*s < number) {
        field[*s] = value;
        return;
    }
    for (int i = 0; i < number; ++i) field[i] = value;
}

// A number below 1 puts the current one back without a message; one above most puts it back and
// throws. A text that is no integer throws from the conversion and stays in the edit.
std::optional<int> read_number(QLineEdit* edit, int current, int most) {
    const int n = text_to_integer(edit->text());
    if (n < 1) {
        edit->setText(integer_to_text(current));
        return std::nullopt;
    }
    if (n > most) {
        // Copied before the edit is overwritten, because the message quotes what was typed.
        const QString typed = edit->text();
        edit->setText(integer_to_text(current));
        throw msg::BasicError<std::range_error>(
            msg::Message(msg::Id::NotInRange, {typed.toStdString(), "1", std::to_string(most)}));
    }
    return n;
}

Controls find_controls(QWidget& form, const ControlNames& n) {
    // The controls are passed by position, so their order must match that of Controls. Eight in a
    // row are line edits, and two of them swapped would still compile.
    Controls c{control<ImageView>(form, n.image),          control<AnimPanel>(form, n.panel),
               control<QPushButton>(form, n.start_button), control<QPushButton>(form, n.reset_button),
               control<QComboBox>(form, n.equations),      control<QLineEdit>(form, n.gravity),
               control<QLineEdit>(form, n.scale),          control<QLineEdit>(form, n.step),
               control<QLineEdit>(form, n.wait),           control<QLineEdit>(form, n.x_amplitude),
               control<QLineEdit>(form, n.x_frequency),    control<QLineEdit>(form, n.y_amplitude),
               control<QLineEdit>(form, n.y_frequency)};
    // A null name means the page has no such control; the constructor of PageBase tests selector
    // for null before using it.
    if (n.selector) c.selector = control<QComboBox>(form, n.selector);
    if (n.number) c.number = control<QLineEdit>(form, n.number);
    return c;
}

QTimer* new_page_timer(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    return timer;
}

// The menu is a child of the image and the timer a child of the page, so each is deleted with its
// parent.
PageBase::PageBase(QObject* parent, const Controls& controls)
    : QObject(parent), view_menu(new QMenu(controls.image)), timer_(new_page_timer(this)), controls_(controls) {
    if (controls.selector) make_selector_typable(controls.selector);
    ImageView* image = controls.image;
    view_menu->setFont(image->font());  // a popup does not take its parent's font
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(image, &QWidget::customContextMenuRequested, this, [this, image](const QPoint& at) {
        if (!view_menu->isEmpty()) view_menu->popup(image->mapToGlobal(at));
    });
    // No drawing came within a frame of a tick passed over (the timer has
    // stopped, or its wait grown): the record's state is drawn.
    connect(image, &ImageView::frame_missed, this, [this] { run_redraw(); });
}

QString PageBase::title() const {
    // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the
    // grandparent of the page looked for. The climb handles a tab() nested deeper, and ends with
    // an empty title if no tab widget is met.
    for (QWidget* w = tab(); w && w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            return tabs->tabText(tabs->indexOf(w));
    return QString();
}

void PageBase::choose_integrator(IntegratorKind kind) {
    // Kind and tolerance are set as a pair, so the one not being changed is carried over.
    stepper_.set_integrator({kind, stepper_.integrator().tolerance});
}

void PageBase::set_tolerance(double tolerance) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
    if (!(tolerance > 0.0 && tolerance <= 1.0))
        throw msg::BasicError<std::invalid_argument>(
            msg::Message(msg::Id::NotAboveZeroAtMost, {"'" + real_to_text(tolerance).toStdString() + "'", "1"}));
    stepper_.set_integrator({stepper_.integrator().kind, tolerance});
}

void PageBase::show_twin() {
    if (stepper_.twin()) return;
    try {
        stepper_.show_twin();
    } catch (const std::bad_alloc&) {
        // Thrown on as a message with the pendulum count, since memory for a twin is what ran out;
        // no redraw follows.
        throw msg::Error(msg::Message(msg::Id::NoMemoryForTwin, {std::to_string(pendulum_count())}));
    }
    run_redraw();
}

void PageBase::hide_twin() {
    if (!stepper_.twin()) return;
    stepper_.hide_twin();
    run_redraw();
}

// Both values are checked before either is kept.
void PageBase::set_twin(double delta, double renormalisation) {
    if (!(delta >= sim::kLeastTwinDelta && delta <= sim::kMostTwinDelta))
        throw msg::BasicError<std::range_error>(
            msg::Message(msg::Id::NotInRange, {real_to_text(delta).toStdString(),
                                               real_to_text(sim::kLeastTwinDelta).toStdString(),
                                               real_to_text(sim::kMostTwinDelta).toStdString()}));
    if (!(renormalisation > 0.0 && renormalisation <= sim::kMostRenormalisation))
        throw msg::BasicError<std::range_error>(
            msg::Message(msg::Id::NotAboveZeroAtMost, {"'" + real_to_text(renormalisation).toStdString() + "'",
                                                       real_to_text(sim::kMostRenormalisation).toStdString()}));
    // Starts from the settings in force, so those other than the two values set here are kept.
    sim::TwinSettings settings = stepper_.twin_settings();
    settings.delta = delta;
    settings.renormalisation = renormalisation;
    stepper_.set_twin_settings(settings);
    run_redraw();
}

QString PageBase::twin_stop_text() const {
    const sim::Twin* twin = stepper_.twin();
    // The text is empty both without a twin and while it runs; a stopped twin gives the reason.
    if (!twin || twin->running()) return QString();
    return QString::fromStdString(sim::twin_stop_message(twin->stop()));
}

void PageBase::add_picture_view(PictureView* view) {
    // A view added twice is listed once, though the redraw still happens.
    if (std::find(pictures_.begin(), pictures_.end(), view) == pictures_.end()) pictures_.push_back(view);
    run_redraw();
}

void PageBase::remove_picture_view(PictureView* view, bool redraw) {
    std::erase(pictures_, view);
    if (redraw) run_redraw();
}

void PageBase::run_tick() {
    guarded([this] { tick(timer_); });
}

void PageBase::run_redraw() {
    // A drawing failure is shown here and does not reach the caller, so a setting stored just
    // before the redraw stays.
    guarded([this] { tick(nullptr); });
}

void PageBase::on_click(QPushButton* button, std::function<void(QObject*)> handler) {
    // The guard is inside the slot, so an exception is caught before it could unwind through Qt's
    // signal code. With this as context, the connection ends with the page.
    connect(button, &QPushButton::clicked, this,
            [button, handler = std::move(handler)] { guarded([&] { handler(button); }); });
}

void PageBase::on_return(QLineEdit* edit, std::function<void(QObject*)> handler) {
    connect(edit, &QLineEdit::returnPressed, this,
            [edit, handler = std::move(handler)] { guarded([&] { handler(edit); }); });
}

// A combo box's handler runs when the user picks an item other than the one
// shown: Qt reports every pick as activated, and every change of the item,
// the program's own included, as currentIndexChanged; only a pick that
// changed the item counts.
void PageBase::on_choice(QComboBox* combo, std::function<void(QObject*)> handler) {
    // Shared by the two lambdas. A pick that changes the item emits currentIndexChanged before
    // activated, so the flag is up when the second lambda looks.
    auto changed = std::make_shared<bool>(false);
    connect(combo, &QComboBox::currentIndexChanged, this, [changed] { *changed = true; });
    connect(combo, &QComboBox::activated, this, [combo, changed, handler = std::move(handler)] {
        if (std::exchange(*changed, false)) guarded([&] { handler(combo); });
    });
}

void PageBase::on_timeout(std::function<void(QObject*)> handler) {
    connect(timer_, &QTimer::timeout, this, [this, handler = std::move(handler)] {
        // Set while the timer's handler runs, its error box included, then put back to its earlier
        // value however the scope is left.
        const QScopedValueRollback<bool> paced(paced_, true);
        guarded([&] { handler(timer_); });
    });
}

void PageBase::on_resize(std::function<void(QObject*)> handler) {
    connect(controls_.panel, &AnimPanel::resized, this,
            [panel = controls_.panel, handler = std::move(handler)] { guarded([&] { handler(panel); }); });
}

void PageBase::on_mouse(std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> down,
                        std::function<void(Qt::KeyboardModifiers, int, int)> move,
                        std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> up) {
    ImageView* image = controls_.image;
    connect(image, &ImageView::mouseDown, this,
            [down = std::move(down)](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                guarded([&] { down(b, m, x, y); });
            });
    connect(image, &ImageView::mouseMove, this, [move = std::move(move)](Qt::KeyboardModifiers m, int x, int y) {
        guarded([&] { move(m, x, y); });
    });
    connect(image, &ImageView::mouseUp, this,
            [up = std::move(up)](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                guarded([&] { up(b, m, x, y); });
            });
}

void PageBase::start_in_mode(int k, double amplitude) {
    // Worked out before the pose is touched: if modes() throws, the pose stays as it was.
    const NormalModes found = modes();
    set_initial_pose(sim::mode_angles(found, k, amplitude), std::vector<double>(static_cast<std::size_t>(found.size()), 0.0));
}

// Both numerical failures become a msg::Error that tells where the failed step started; other
// exceptions pass unchanged.
void PageBase::take_step() {
    try {
        stepper_.step();
    } catch (const FloatingPointError& e) {
        // True for the Runge-Kutta 4 integrator alone; the message for an IntegrationError gets
        // false whatever the integrator.
        const bool fixed = stepper_.integrator().kind == IntegratorKind::RungeKutta4;
        throw msg::Error(sim::failed_step_message(stepper_.last_step_start(), e.message(), fixed));
    } catch (const IntegrationError& e) {
        throw msg::Error(sim::failed_step_message(stepper_.last_step_start(), e.message(), false));
    }
}

void PageBase::toggle_timer() {
    set_timer_enabled(timer_, !timer_enabled(timer_));
    // The caption names what the next press does, so a running timer shows "Disactive". The
    // timer's state is read again after the switch.
    controls_.start_button->setText(timer_enabled(timer_) ? QStringLiteral("Disactive") : QStringLiteral("Active"));
}

void PageBase::new_bitmap_for_panel() {
    bitmap = new_bitmap(controls_.panel->size(), controls_.panel->devicePixelRatioF());
    controls_.image->setPicture(bitmap);
}

// was_enabled_ is read in the initialisers, before the body stops the timer. The count of
// exceptions in flight is kept for the destructor to compare with.
TimerHold::TimerHold(QTimer* timer, QPushButton* start_button)
    : timer_(timer), start_button_(start_button), was_enabled_(timer_enabled(timer)),
      exceptions_(std::uncaught_exceptions()) {
    set_timer_enabled(timer_, false);
}

TimerHold::~TimerHold() {
    // A higher count than at construction means the scope is being left by an exception: the timer
    // stays stopped and the button offers to start it. Comparing counts, rather than asking for
    // any exception, also works for a hold made during another unwinding. On a normal exit the
    // timer gets its earlier state back, so one that was stopped stays stopped.
    if (std::uncaught_exceptions() > exceptions_)
        start_button_->setText(QStringLiteral("Active"));
    else
        set_timer_enabled(timer_, was_enabled_);
}

}  // namespace page
