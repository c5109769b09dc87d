#include "shell/page.h"

namespace page {

void start_or_stop(const Controls& c) {
    set_timer_enabled(c.timer, !timer_enabled(c.timer));
    c.anim->setText(timer_enabled(c.timer) ? QStringLiteral("Disactive") : QStringLiteral("Active"));
}

void commit_real(const QLineEdit* edit, double& field) { field = text_to_real(edit->text()); }

void commit_degrees(const QLineEdit* edit, double& radians) {
    radians = text_to_real(edit->text()) * kPi * (1.0 / 180.0);
}

void commit_wait(const QLineEdit* edit, QTimer* timer) {
    set_timer_interval(timer, text_to_integer(edit->text()));
}

// A long number shows its leading digits.
static void show_text(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->setCursorPosition(0);
}

void show_real(QLineEdit* edit, double value) { show_text(edit, real_to_text(value)); }

void show_degrees(QLineEdit* edit, double radians) { show_text(edit, real_to_text(radians * 180.0 * (1.0 / kPi))); }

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

TimerHold::TimerHold(const Controls& c)
    : controls_(c), was_enabled_(timer_enabled(c.timer)), exceptions_(std::uncaught_exceptions()) {
    set_timer_enabled(c.timer, false);
}

TimerHold::~TimerHold() {
    if (std::uncaught_exceptions() > exceptions_)
        controls_.anim->setText(QStringLiteral("Active"));
    else
        set_timer_enabled(controls_.timer, was_enabled_);
}

void resize(const Controls& c, QImage& bitmap) {
    bitmap = new_bitmap(c.panel->size(), c.panel->devicePixelRatioF());
    c.image->setPicture(bitmap);
}

void refill_selector(QComboBox* selector, int number) {
    selector->clear();
    for (int k = 1; k <= number; ++k) selector->addItem(QStringLiteral("pendulum #%1").arg(k));
    selector->addItem(QStringLiteral("pendulum #*"));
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

std::optional<int> read_number(QLineEdit* edit, int current) {
    const int n = text_to_integer(edit->text());
    if (n < 1) {
        edit->setText(integer_to_text(current));
        return std::nullopt;
    }
    return n;
}

}  // namespace page
