// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/platform.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QPaintEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

#ifdef __linux__
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {

int pixel(qreal v) { return static_cast<int>(std::floor(v)); }

#ifdef __linux__
// Qt's event loop sleeps until its next timer in whole milliseconds: each
// time it goes back to sleep it rounds the time left up to the next
// millisecond. A page's timer is restarted at the end of every tick, and the
// loop wakes at least once more before it expires (the repaint the tick asks
// for, the other pages' timers, the window system), so each countdown ran
// late by a fraction of a millisecond: 3 to 6% of a 10 ms wait.
//
// The alarm is a one-shot timerfd armed, right after the timer starts, for
// the same interval; it wakes the loop when the countdown is over (to the
// microsecond), and the loop, finding the timer due, fires it. The timer
// itself, its interval, its enabled state and when it restarts are unchanged.
// Made on the timer's first start, as its child; where timerfd is not had the
// timer runs without one.
class DeadlineAlarm : public QSocketNotifier {
public:
    static DeadlineAlarm* of(QTimer* timer) {
        static const QString name = QStringLiteral("ondivar deadline alarm");
        if (auto* alarm = timer->findChild<QSocketNotifier*>(name, Qt::FindDirectChildrenOnly))
            return static_cast<DeadlineAlarm*>(alarm);
        const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) return nullptr;
        auto* alarm = new DeadlineAlarm(fd, timer);
        alarm->setObjectName(name);
        return alarm;
    }

    ~DeadlineAlarm() override {
        setEnabled(false);
        ::close(fd_);
    }

    // Rings once, milliseconds from now; 0 or less disarms it. Disarming an
    // alarm that is not set costs nothing (every tick stops its timer).
    void arm(int milliseconds) {
        if (milliseconds <= 0 && !armed_) return;
        itimerspec when{};
        if (milliseconds > 0) {
            when.it_value.tv_sec = milliseconds / 1000;
            when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
        }
        timerfd_settime(fd_, 0, &when, nullptr);
        armed_ = milliseconds > 0;
    }

private:
    DeadlineAlarm(int fd, QObject* parent) : QSocketNotifier(fd, QSocketNotifier::Read, parent), fd_(fd) {
        // Reading the expiry count clears the descriptor; the wake-up itself
        // is all the alarm is for.
        connect(this, &QSocketNotifier::activated, this, [this] {
            quint64 expiries = 0;
            if (::read(fd_, &expiries, sizeof expiries) == sizeof expiries) armed_ = false;
        });
    }

    int fd_;
    bool armed_ = false;
};

// Arms the timer's alarm for its interval when it runs, disarms it otherwise.
void follow(QTimer* timer) {
    if (DeadlineAlarm* alarm = DeadlineAlarm::of(timer)) alarm->arm(timer->isActive() ? timer->interval() : 0);
}
#else
void follow(QTimer*) {}
#endif

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

QImage& ImageView::surface() {
    if (picture_.isNull()) picture_ = new_bitmap(size(), devicePixelRatioF());
    return picture_;
}

QImage& ImageView::back_surface() {
    const QImage& front = surface();
    if (back_.size() != front.size() || back_.devicePixelRatio() != front.devicePixelRatio() ||
        back_.format() != front.format()) {
        back_ = QImage(front.size(), front.format());
        back_.setDevicePixelRatio(front.devicePixelRatio());
    }
    return back_;
}

// The picture, and white where the widget is larger than it; each pixel is
// painted once.
void ImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRegion uncovered(event->rect());
    if (!picture_.isNull()) {
        painter.drawImage(QPoint(0, 0), picture_);
        uncovered -= QRect(QPoint(0, 0), picture_.deviceIndependentSize().toSize());
    }
    for (const QRect& r : uncovered) painter.fillRect(r, Qt::white);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    emit mouseDown(event->button(), event->modifiers(), pixel(event->position().x()),
                   pixel(event->position().y()));
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove(event->modifiers(), pixel(event->position().x()), pixel(event->position().y()));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseUp(event->button(), event->modifiers(), pixel(event->position().x()),
                 pixel(event->position().y()));
}

Canvas::Canvas(ImageView& image) : Canvas(image.back_surface(), image.font()) { image_ = &image; }

Canvas::Canvas(QPaintDevice& device, const QFont& font)
    : image_(nullptr), font_(font), exceptions_(std::uncaught_exceptions()), painter_(&device) {
    // Aliased drawing puts a one-pixel line on the pixels of its integer
    // coordinates, as the drawing code expects.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(Qt::black));
    applyBrush();
}

Canvas::~Canvas() {
    painter_.end();
    if (std::uncaught_exceptions() > exceptions_) return;  // a half drawing is never shown
    if (!image_) return;
    image_->picture_.swap(image_->back_);
    image_->update();
}

void Canvas::setBrushStyle(BrushStyle style) {
    brush_style_ = style;
    applyBrush();
}

void Canvas::setBrushColor(const QColor& color) {
    brush_color_ = color;
    applyBrush();
}

void Canvas::setPenColor(const QColor& color) {
    QPen pen = painter_.pen();
    pen.setColor(color);
    painter_.setPen(pen);
}

void Canvas::applyBrush() {
    painter_.setBrush(brush_style_ == BrushStyle::Solid ? QBrush(brush_color_) : QBrush(Qt::NoBrush));
}

void Canvas::fillRect(int left, int top, int right, int bottom) {
    if (brush_style_ == BrushStyle::Hollow) return;
    painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), brush_color_);
}

void Canvas::moveTo(int x, int y) { pen_position_ = QPoint(x, y); }

void Canvas::lineTo(int x, int y) {
    const QPoint to(x, y);
    painter_.drawLine(pen_position_, to);
    pen_position_ = to;
}

void Canvas::polyline(std::span<const QPoint> points) {
    if (points.size() < 2) return;
    painter_.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void Canvas::lines(std::span<const QLine> segments) {
    if (segments.empty()) return;
    painter_.drawLines(segments.data(), static_cast<int>(segments.size()));
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
    painter_.drawEllipse(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void Canvas::textOut(int x, int y, const QString& text) {
    painter_.setFont(font_);
    const QFontMetrics metrics(font_);
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
}

void Canvas::textBox(int x, int y, const QStringList& lines) {
    const QFont& font = font_;
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const int height = metrics.lineSpacing() * static_cast<int>(lines.size());
    painter_.setPen(QPen(QColor(200, 200, 200)));
    painter_.setBrush(Qt::white);
    painter_.drawRect(QRect(x, y, width + 7, height + 3));
    painter_.setPen(QPen(Qt::black));
    applyBrush();
    painter_.setFont(font);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        painter_.drawText(QPoint(x + 4, y + 2 + i * metrics.lineSpacing() + metrics.ascent()), lines[i]);
}

namespace {

// The application's style with less space beside a tab's caption.
class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

void use_compact_tabs(QTabWidget* tabs) {
    static CompactTabStyle* const style = [] {
        auto* s = new CompactTabStyle;
        s->setParent(qApp);
        return s;
    }();
    tabs->tabBar()->setStyle(style);
}

AnimPanel::AnimPanel(QWidget* parent) : QWidget(parent) {}

void AnimPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

bool timer_enabled(const QTimer* timer) { return timer->isActive(); }

void set_timer_enabled(QTimer* timer, bool enabled) {
    if (enabled)
        timer->start();
    else
        timer->stop();
    follow(timer);
}

// On a running timer setInterval restarts the countdown, and the alarm with it.
void set_timer_interval(QTimer* timer, int milliseconds) {
    timer->setInterval(std::max(milliseconds, 0));
    follow(timer);
}

QImage new_bitmap(QSize logical_size, qreal device_pixel_ratio) {
    const QSize physical(std::max(1, static_cast<int>(std::ceil(logical_size.width() * device_pixel_ratio))),
                         std::max(1, static_cast<int>(std::ceil(logical_size.height() * device_pixel_ratio))));
    QImage bitmap(physical, QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(device_pixel_ratio);
    bitmap.fill(Qt::white);
    return bitmap;
}
