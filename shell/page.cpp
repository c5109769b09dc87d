#include "shell/page.h"

#include "shell/guard.h"

#include <QListView>
#include <QStringList>

#include <memory>
#include <utility>

namespace page {

double read_value(const QLineEdit* edit, Conversion conversion) {
    double value = text_to_real(edit->text());
    if (conversion == Conversion::Degrees) {
        clear_fp_errors();
        value = value * kPi * (1.0 / 180.0);
        check_fp_errors();  // 1e308 degrees overflow: nothing is stored
    }
    return value;
}

void show_value(QLineEdit* edit, double value, Conversion conversion) {
    if (conversion == Conversion::Degrees) value = value * 180.0 * (1.0 / kPi);
    edit->setText(real_to_text(value));
    edit->setCursorPosition(0);  // a long number shows its leading digits
}

void move_to(Canvas& canvas, Point p) { canvas.moveTo(truncate_to_int(p.x), truncate_to_int(p.y)); }

void line_to(Canvas& canvas, Point p) { canvas.lineTo(truncate_to_int(p.x), truncate_to_int(p.y)); }

void circle(Canvas& canvas, Point centre, double radius) {
    // A radius that overflowed is reported as such rather than as the
    // coordinate it would make. (Tested directly: the drawing calls before it
    // may have touched the status flags.)
    if (std::isinf(radius)) throw FloatingPointError(FloatingPointError::Kind::Overflow);
    canvas.ellipse(truncate_to_int(centre.x - radius), truncate_to_int(centre.y - radius),
                   truncate_to_int(centre.x + radius), truncate_to_int(centre.y + radius));
}

// The items go in as one list, and the list view is told that they are all
// of one height, so that a popup of 10,000 items need not measure each.
void refill_selector(QComboBox* selector, int number) {
    QStringList items;
    items.reserve(number + 1);
    for (int k = 1; k <= number; ++k) items << QStringLiteral("pendulum #%1").arg(k);
    items << QStringLiteral("pendulum #*");
    if (auto* list = qobject_cast<QListView*>(selector->view())) list->setUniformItemSizes(true);
    selector->clear();
    selector->addItems(items);
    selector->setCurrentIndex(0);
}

std::optional<int> selected(const QComboBox* selector, int number) {
    const int s = selector->currentIndex();
    if (s < 0) return std::nullopt;
    return std::min(s, number);
}

void store_selected(const QComboBox* selector, int number, double* field, double value) {
    const std::optional<int> s = selected(selector, number);
    if (!s) return;
    if (*s < number) {
        field[*s] = value;
        return;
    }
    for (int i = 0; i < number; ++i) field[i] = value;
}

std::optional<int> read_number(QLineEdit* edit, int current, int most) {
    const int n = text_to_integer(edit->text());
    if (n < 1) {
        edit->setText(integer_to_text(current));
        return std::nullopt;
    }
    if (n > most) {
        throw std::range_error("The number of pendulum must be from 1 to " + std::to_string(most) +
                               "; it stays " + std::to_string(current) + ".");
    }
    return n;
}

QTimer* new_page_timer(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    return timer;
}

PageBase::PageBase(QObject* parent, const Controls& controls)
    : QObject(parent),
      view_menu(new QMenu(controls.image)),
      energy_view(view_menu->addAction(QStringLiteral("Show energy"))),
      trail_view(view_menu->addAction(QStringLiteral("Show trail"))),
      timer_(new_page_timer(this)),
      controls_(controls) {
    wall_.start();
    ImageView* image = controls.image;
    view_menu->setFont(image->font());  // a popup does not take its parent's font
    for (QAction* view : {energy_view, trail_view}) {
        view->setCheckable(true);
        connect(view, &QAction::toggled, this, [this] {
            restart_views();
            run_redraw();
        });
    }
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(image, &QWidget::customContextMenuRequested, this,
            [this, image](const QPoint& at) { view_menu->popup(image->mapToGlobal(at)); });
}

void PageBase::restart_views() {
    energy_origin_set_ = false;
    clock_.clear();
    trail_.clear();
}

// One sample per 10 ms of wall time at the most (a later one in the same
// slot replaces the last), so the clock holds about a hundred samples however
// fast the ticks come.
void PageBase::note_clock(double t) {
    const qint64 now = wall_.elapsed();
    if (clock_.size() >= 2 && now - clock_[clock_.size() - 2].first < 10)
        clock_.back() = {now, t};
    else
        clock_.emplace_back(now, t);
    while (clock_.size() > 2 && now - clock_[1].first >= 1000) clock_.pop_front();
}

double PageBase::real_time_ratio() const {
    if (clock_.size() < 2) return 0.0;
    const qint64 wall = clock_.back().first - clock_.front().first;
    if (wall <= 0) return 0.0;
    return (clock_.back().second - clock_.front().second) / (static_cast<double>(wall) / 1000.0);
}

void PageBase::keep_trail(double t, const std::vector<Point>& points) {
    if (!trail_.empty() && trail_.back().t == t) trail_.pop_back();  // a redraw of the same moment
    trail_.push_back({t, points});
    // The last 2 s, and no more than a few thousand points of it when the step
    // is tiny.
    while (!trail_.empty() && (trail_.front().t < t - 2.0 || trail_.size() > 4000)) trail_.pop_front();
}

// Each path is one polyline through its drawable points, oldest first (a
// point that is not finite or lies far off the picture is passed over).
void PageBase::draw_trail(Canvas& canvas) const {
    if (trail_.empty()) return;
    canvas.setPenColor(QColor(160, 190, 235));
    const std::size_t paths = trail_.back().points.size();
    std::vector<QPoint> path;
    path.reserve(trail_.size());
    for (std::size_t j = 0; j < paths; ++j) {
        path.clear();
        for (const TrailSample& sample : trail_) {
            if (j >= sample.points.size()) continue;
            const Point q = sample.points[j];
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > 1e9 || std::fabs(q.y) > 1e9) continue;
            path.emplace_back(truncate_to_int(q.x), truncate_to_int(q.y));
        }
        canvas.polyline(path);
    }
}

void PageBase::draw_readout(Canvas& canvas, double t, double energy) {
    if (!energy_origin_set_) {
        energy_origin_ = energy;
        energy_origin_set_ = true;
    }
    const double change = energy - energy_origin_;
    const double relative = energy_origin_ != 0.0 ? change / std::fabs(energy_origin_) : change;
    const QString line = QStringLiteral("t = %1   E = %2   ΔE/|E₀| = %3   real time ×%4")
                             .arg(t, 0, 'f', 2)
                             .arg(energy, 0, 'g', 8)
                             .arg(relative, 0, 'e', 2)
                             .arg(real_time_ratio(), 0, 'f', 2);
    canvas.setPenColor(Qt::black);
    canvas.textOut(4, 2, line);
}

void PageBase::run_tick() {
    guarded([this] { tick(timer_); });
}

void PageBase::run_redraw() {
    guarded([this] { tick(nullptr); });
}

void PageBase::on_click(QPushButton* button, std::function<void(QObject*)> handler) {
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
    auto changed = std::make_shared<bool>(false);
    connect(combo, &QComboBox::currentIndexChanged, this, [changed] { *changed = true; });
    connect(combo, &QComboBox::activated, this, [combo, changed, handler = std::move(handler)] {
        if (std::exchange(*changed, false)) guarded([&] { handler(combo); });
    });
}

void PageBase::on_timeout(std::function<void(QObject*)> handler) {
    connect(timer_, &QTimer::timeout, this,
            [timer = timer_, handler = std::move(handler)] { guarded([&] { handler(timer); }); });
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

void PageBase::toggle_timer() {
    set_timer_enabled(timer_, !timer_enabled(timer_));
    controls_.start_button->setText(timer_enabled(timer_) ? QStringLiteral("Disactive") : QStringLiteral("Active"));
}

void PageBase::new_bitmap_for_panel() {
    bitmap = new_bitmap(controls_.panel->size(), controls_.panel->devicePixelRatioF());
    controls_.image->setPicture(bitmap);
}

TimerHold::TimerHold(QTimer* timer, QPushButton* start_button)
    : timer_(timer), start_button_(start_button), was_enabled_(timer_enabled(timer)),
      exceptions_(std::uncaught_exceptions()) {
    set_timer_enabled(timer_, false);
}

TimerHold::~TimerHold() {
    if (std::uncaught_exceptions() > exceptions_)
        start_button_->setText(QStringLiteral("Active"));
    else
        set_timer_enabled(timer_, was_enabled_);
}

}  // namespace page
