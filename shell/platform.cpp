#include "shell/platform.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

int pixel(qreal v) { return static_cast<int>(std::floor(v)); }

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

void ImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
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

Canvas::Canvas(ImageView& image) : image_(image), painter_(&image.surface()) {
    // Aliased drawing puts a one-pixel line on the pixels of its integer
    // coordinates, as the drawing code expects.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(Qt::black));
    applyBrush();
}

Canvas::~Canvas() {
    painter_.end();
    image_.update();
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

void Canvas::ellipse(int left, int top, int right, int bottom) {
    painter_.drawEllipse(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void Canvas::textOut(int x, int y, const QString& text) {
    painter_.setFont(image_.font());
    const QFontMetrics metrics(image_.font());
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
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
}

void set_timer_interval(QTimer* timer, int milliseconds) {
    timer->setInterval(std::max(milliseconds, 0));
}

QImage new_bitmap(QSize logical_size, qreal device_pixel_ratio) {
    const QSize physical(std::max(1, static_cast<int>(std::ceil(logical_size.width() * device_pixel_ratio))),
                         std::max(1, static_cast<int>(std::ceil(logical_size.height() * device_pixel_ratio))));
    QImage bitmap(physical, QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(device_pixel_ratio);
    bitmap.fill(Qt::white);
    return bitmap;
}
