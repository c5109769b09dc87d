// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/platform.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QPaintEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "shell/canvas_crowd.h"

#ifdef __linux__
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#endif

using crowd_detail::before;
using crowd_detail::span;

namespace {

int pixel(qreal v) { return static_cast<int>(std::floor(v)); }

#ifdef __linux__
// Qt's event loop sleeps until its next timer in whole milliseconds: each
// time it goes back to sleep it rounds the time left up to the next
// millisecond. A page's timer is restarted at the end of every tick, and the
// loop wakes at least once more before it expires (the repaint the tick asks
// for, the other pages' timers, the window system), so each countdown ran
// late by a fraction of a millisecond: 3 to 6% of a 10 ms wait. And the
// system wakes a sleeping program some time after the moment it asked for
// (a fifth of a millisecond on the virtual machines measured).
//
// The alarm is a one-shot timerfd armed, when the timer starts, for the end
// of its countdown less the wake-up delay the alarms have been seeing; when
// it rings at the end of the countdown it fires the timer itself, which
// starts its next countdown as a timer does when it fires. So the timer fires
// on time on average, the delay being measured at every ring and learnt
// slowly (an eighth of each difference, each at most a millisecond), and
// never more than a quarter of the interval early. The timer, its interval
// and its enabled state are unchanged. Made on the timer's first start, as
// its child; where timerfd is not had the timer runs without one.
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

    // Rings at the end of a countdown of that many milliseconds from now; 0
    // or less disarms it. Disarming an alarm that is not set costs nothing
    // (every tick stops its timer). Arming again forgets a ring not yet
    // heard.
    void arm(int milliseconds) {
        if (milliseconds <= 0 && !armed_) return;
        itimerspec when{};
        int flags = 0;
        if (milliseconds > 0) {
            due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            const auto early = std::min<std::chrono::nanoseconds>(
                wake_up_delay(), std::chrono::microseconds(250) * milliseconds);
            const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>((due_ - early).time_since_epoch());
            when.it_value.tv_sec = static_cast<time_t>(at.count() / 1000000000);
            when.it_value.tv_nsec = static_cast<long>(at.count() % 1000000000);
            flags = TFD_TIMER_ABSTIME;
        }
        timerfd_settime(fd_, flags, &when, nullptr);
        armed_ = milliseconds > 0;
    }

private:
    DeadlineAlarm(int fd, QTimer* timer) : QSocketNotifier(fd, QSocketNotifier::Read, timer), fd_(fd) {
        connect(this, &QSocketNotifier::activated, this, [this, timer] {
            // Reading the expiry count clears the descriptor; nothing to
            // read is a ring that a new countdown has replaced.
            quint64 expiries = 0;
            if (::read(fd_, &expiries, sizeof expiries) != sizeof expiries) return;
            armed_ = false;
            learn(std::chrono::steady_clock::now() - due_);
            if (!timer->isActive()) return;
            timer->start();  // the next countdown, as on firing
            arm(timer->interval());
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        });
    }

    static std::chrono::nanoseconds& wake_up_delay() {
        static std::chrono::nanoseconds delay{0};
        return delay;
    }

    static void learn(std::chrono::nanoseconds late) {
        const auto most = std::chrono::nanoseconds(std::chrono::milliseconds(1));
        late = std::clamp(late, -most, most);
        auto& delay = wake_up_delay();
        delay = std::clamp(delay + late / 8, std::chrono::nanoseconds(0), most);
    }

    int fd_;
    bool armed_ = false;
    std::chrono::steady_clock::time_point due_;
};

// Arms the timer's alarm for its interval when it runs, disarms it otherwise.
void follow(QTimer* timer) {
    if (DeadlineAlarm* alarm = DeadlineAlarm::of(timer)) alarm->arm(timer->isActive() ? timer->interval() : 0);
}
#else
void follow(QTimer*) {}
#endif

}  // namespace

namespace {

// Qt's raster engine hands a fill or a copy of more than 96 rows to its
// thread pool in pieces of 64, and waking those threads costs more than the
// copy (on a virtual machine, some 8 us of the waker's and 30 us before a
// thread runs): a picture is filled and painted at most this many device
// rows at a time, which the engine draws on the calling thread.
constexpr int kPieceRows = 64;

// A call of up to this many segments marks the tiles along each; a larger
// one (the rods of thousands of pendulums, which cover their box anyway)
// marks its box.
constexpr std::size_t kWalkedSegments = 256;

}  // namespace

void DrawnTiles::reset(QSize pixels, bool every) {
    size_ = pixels;
    columns_ = std::max(0, (pixels.width() + kSize - 1) / kSize);
    rows_ = std::max(0, (pixels.height() + kSize - 1) / kSize);
    marked_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), every ? 1 : 0);
}

void DrawnTiles::add(long long left, long long top, long long right, long long bottom) {
    if (marked_.empty()) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right < 0 || bottom < 0 || left >= size_.width() || top >= size_.height()) return;
    const int first_column = static_cast<int>(std::max(0LL, left) / kSize);
    const int last_column = static_cast<int>(std::min<long long>(size_.width() - 1, right) / kSize);
    const int first_row = static_cast<int>(std::max(0LL, top) / kSize);
    const int last_row = static_cast<int>(std::min<long long>(size_.height() - 1, bottom) / kSize);
    for (int row = first_row; row <= last_row; ++row)
        std::fill_n(marked_.begin() + static_cast<std::ptrdiff_t>(row * columns_ + first_column),
                    last_column - first_column + 1, static_cast<unsigned char>(1));
}

void DrawnTiles::add_segment(QPoint a, QPoint b, int margin) {
    if (marked_.empty()) return;
    // The part of the segment within the picture widened by the margin
    // (Liang and Barsky's clipping), in steps of half a tile, each marked
    // with its box widened by the margin.
    const double x0 = a.x(), y0 = a.y();
    const double dx = static_cast<double>(b.x()) - x0, dy = static_cast<double>(b.y()) - y0;
    double t0 = 0.0, t1 = 1.0;
    auto within = [&](double p, double q) {  // keeps the t with p t <= q
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    const double low = -margin;
    const double right = size_.width() - 1.0 + margin, bottom = size_.height() - 1.0 + margin;
    if (!within(-dx, x0 - low) || !within(dx, right - x0) || !within(-dy, y0 - low) || !within(dy, bottom - y0))
        return;
    const double length = std::max(std::abs(dx), std::abs(dy)) * (t1 - t0);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / (kSize / 2))));
    for (int k = 0; k < steps; ++k) {
        const double from = t0 + (t1 - t0) * k / steps, to = t0 + (t1 - t0) * (k + 1) / steps;
        const double xa = x0 + from * dx, xb = x0 + to * dx, ya = y0 + from * dy, yb = y0 + to * dy;
        add(static_cast<long long>(std::floor(std::min(xa, xb))) - margin,
            static_cast<long long>(std::floor(std::min(ya, yb))) - margin,
            static_cast<long long>(std::ceil(std::max(xa, xb))) + margin,
            static_cast<long long>(std::ceil(std::max(ya, yb))) + margin);
    }
}

bool DrawnTiles::any() const { return std::find(marked_.begin(), marked_.end(), 1) != marked_.end(); }

std::vector<QRect> DrawnTiles::rects() const {
    std::vector<QRect> rects;
    for (int row = 0; row < rows_; ++row) {
        const unsigned char* line = marked_.data() + static_cast<std::ptrdiff_t>(row * columns_);
        for (int column = 0; column < columns_;) {
            if (!line[column]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns_ && line[end]) ++end;
            rects.push_back(QRect(QPoint(column * kSize, row * kSize),
                                  QPoint(std::min(end * kSize, size_.width()) - 1,
                                         std::min((row + 1) * kSize, size_.height()) - 1)));
            column = end;
        }
    }
    return rects;
}

namespace {

// The region of some tiles' rectangles.
QRegion region_of(const DrawnTiles& tiles) {
    const std::vector<QRect> rects = tiles.rects();
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent), missed_(new QTimer(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    missed_->setSingleShot(true);
    connect(missed_, &QTimer::timeout, this, &ImageView::frame_missed);
}

namespace {

// One frame of the screen a widget is on; a screen that reports no rate
// or an unlikely one is taken for 60 Hz.
std::chrono::nanoseconds frame_of(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    const qreal hz = screen ? screen->refreshRate() : 0.0;
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / (hz >= 20.0 && hz <= 1000.0 ? hz : 60.0)));
}

}  // namespace

// A page's timer ticks every 10 ms (or faster, at a shorter wait) and a
// screen shows a frame every 16.7 ms at 60 Hz: of pictures drawn faster than
// that, some are never seen. A page on its timer draws only when a frame is
// due, so at most one picture a frame is drawn and painted: every other tick
// at a 10 ms wait.
bool ImageView::frame_due() const {
    return !isVisible() || !painted_.isValid() || std::chrono::nanoseconds(painted_.nsecsElapsed()) >= frame_of(*this);
}

void ImageView::pass_frame() {
    if (!missed_->isActive())
        missed_->start(std::chrono::ceil<std::chrono::milliseconds>(frame_of(*this)));
}

void ImageView::setPicture(const QImage& picture) {
    picture_ = picture;
    picture_drawn_.reset(picture_.size(), true);
    update();
}

QImage& ImageView::surface() {
    if (picture_.isNull()) {
        picture_ = new_bitmap(size(), devicePixelRatioF());
        picture_drawn_.reset(picture_.size(), false);
    }
    return picture_;
}

QImage& ImageView::back_surface() {
    const QImage& front = surface();
    if (back_.size() != front.size() || back_.devicePixelRatio() != front.devicePixelRatio() ||
        back_.format() != front.format()) {
        back_ = QImage(front.size(), front.format());
        back_.setDevicePixelRatio(front.devicePixelRatio());
        back_drawn_.reset(back_.size(), true);
    }
    return back_;
}

namespace {

// The image a widget's painter draws into (the window's backing store, or
// the image a widget is rendered into) and where the widget's top left pixel
// is in it, when a picture of pixel ratio 1 in RGB32 can be copied into it
// row by row: an unshared image of pixel ratio 1 whose pixels are the
// picture's bytes (RGB32, or ARGB32 either way, alpha being 0xff), reached
// by a translation of whole pixels. Null otherwise.
struct RasterTarget {
    QImage* image = nullptr;
    QPoint origin;
};

RasterTarget raster_target(const QPainter& painter, const QImage& picture) {
    if (picture.devicePixelRatio() != 1.0 || picture.format() != QImage::Format_RGB32) return {};
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return {};
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (image->devicePixelRatio() != 1.0 || !image->isDetached() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied))
        return {};
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()) ||
        std::abs(m.dx()) > INT_MAX / 2 || std::abs(m.dy()) > INT_MAX / 2)
        return {};
    return {image, QPoint(static_cast<int>(m.dx()), static_cast<int>(m.dy()))};
}

}  // namespace

// The picture where it is to be painted, and white where the widget is
// larger than it; each pixel is painted once. A picture of pixel ratio 1
// goes into the painter's image row by row where it can (the region to
// repaint is the figures' tiles, dozens of rectangles, and through the
// painter each copy goes through the clipping of that region: the
// parallel-multiple page's copy at 1920 x 1080 took 250 us a frame that way
// and 146 us as rows), else through the painter a few rows at a time (see
// kPieceRows).
void ImageView::paintEvent(QPaintEvent* event) {
    painted_.start();
    QPainter painter(this);
    QRegion uncovered(event->rect());
    if (!picture_.isNull()) {
        const QRect shown(QPoint(0, 0), picture_.deviceIndependentSize().toSize());
        const RasterTarget target = raster_target(painter, picture_);
        if (target.image) {
            // Within the image and the engine's system clip (none when it is
            // empty), as the painter would clip.
            QRegion region = event->region() & shown & target.image->rect().translated(-target.origin);
            const QRegion system_clip = painter.paintEngine()->systemClip();
            if (!system_clip.isEmpty()) region &= system_clip.translated(-target.origin);
            const qsizetype from_line = picture_.bytesPerLine();
            const qsizetype to_line = target.image->bytesPerLine();
            const uchar* from_bits = picture_.constBits();
            uchar* to_bits = target.image->bits();
            for (const QRect& r : region) {
                const auto bytes = static_cast<std::size_t>(r.width()) * 4;
                const uchar* from = from_bits + r.top() * from_line + r.left() * qsizetype(4);
                uchar* to = to_bits + (r.top() + target.origin.y()) * to_line + (r.left() + target.origin.x()) * qsizetype(4);
                for (int y = r.top(); y <= r.bottom(); ++y, from += from_line, to += to_line) std::memcpy(to, from, bytes);
            }
        } else if (picture_.devicePixelRatio() == 1.0) {
            for (const QRect& r : event->region() & shown)
                for (int y = r.top(); y <= r.bottom(); y += kPieceRows) {
                    const QRect piece(QPoint(r.left(), y), QPoint(r.right(), std::min(r.bottom(), y + kPieceRows - 1)));
                    painter.drawImage(piece.topLeft(), picture_, piece);
                }
        } else {
            painter.drawImage(QPoint(0, 0), picture_);
        }
        uncovered -= shown;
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

namespace {

// The corners of the smallest box around some points, both included.
struct Corners {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

    void add(const QPoint& q) {
        left = std::min(left, q.x());
        right = std::max(right, q.x());
        top = std::min(top, q.y());
        bottom = std::max(bottom, q.y());
    }
};

}  // namespace

Canvas::Canvas(ImageView& image) : Canvas(image.back_surface(), image.font()) {
    image_ = &image;
    drawn_ = image.back_drawn_;
    knows_drawn_ = image.back_.format() == QImage::Format_RGB32 && image.back_.devicePixelRatio() == 1.0;
}

Canvas::Canvas(QPaintDevice& device, const QFont& font)
    : image_(nullptr), device_(&device), font_(font), exceptions_(std::uncaught_exceptions()), painter_(&device) {
    // Aliased drawing puts a one-pixel line on the pixels of its integer
    // coordinates, as the drawing code expects.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(Qt::black));
    applyBrush();
}

Canvas::~Canvas() {
    painter_.end();
    if (!image_) return;
    // What a crowd left undrawn may include the fill that drawn_ counts on.
    const bool undrawn = crowd_ && !crowd_->calls.empty();
    image_->back_drawn_ = drawn_;
    if (!knows_drawn_ || undrawn) image_->back_drawn_.reset(image_->back_.size(), true);
    if (std::uncaught_exceptions() > exceptions_) return;  // a half drawing is never shown
    image_->missed_->stop();
    image_->picture_.swap(image_->back_);
    std::swap(image_->picture_drawn_, image_->back_drawn_);
    // The picture shown and the new one are both white outside their
    // tiles, so only those are painted again (the whole picture when one is
    // not known): a large window costs what its figure covers.
    if (image_->picture_.devicePixelRatio() == 1.0)
        image_->update(region_of(image_->picture_drawn_) | region_of(image_->back_drawn_));
    else
        image_->update();
}

void Canvas::drawn(int left, int top, int right, int bottom, int margin) {
    if (!knows_drawn_) return;
    drawn_.add(std::min(left, right) - static_cast<long long>(margin), std::min(top, bottom) - static_cast<long long>(margin),
               std::max(left, right) + static_cast<long long>(margin), std::max(top, bottom) + static_cast<long long>(margin));
}

// A one-pixel line sets pixels within a pixel of its segment, also where the
// raster engine cuts it at the picture's edges.
void Canvas::drawn_segment(QPoint a, QPoint b) {
    if (knows_drawn_) drawn_.add_segment(a, b, 2);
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
    if (crowd_) {
        crowd_->calls.push_back({Crowd::Kind::Pen, static_cast<int>(crowd_->pens.size()), 0, 0, 0});
        crowd_->pens.push_back(pen);
    }
}

void Canvas::applyBrush() {
    painter_.setBrush(brush_style_ == BrushStyle::Solid ? QBrush(brush_color_) : QBrush(Qt::NoBrush));
    if (crowd_) {
        crowd_->calls.push_back({Crowd::Kind::Brush, static_cast<int>(crowd_->brushes.size()), 0, 0, 0});
        crowd_->brushes.push_back(painter_.brush());
    }
}

namespace {

// Sets the pixels of some rectangles of an RGB32 picture of pixel ratio 1,
// each within it, white.
void whiten(QImage& picture, const std::vector<QRect>& rects) {
    const qsizetype row_bytes = picture.bytesPerLine();
    uchar* bits = picture.bits();
    for (const QRect& r : rects) {
        uchar* row = bits + r.top() * row_bytes + r.left() * qsizetype(4);
        const auto bytes = static_cast<std::size_t>(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y, row += row_bytes) std::memset(row, 0xff, bytes);
    }
}

}  // namespace

void Canvas::fillRect(int left, int top, int right, int bottom) {
    if (brush_style_ == BrushStyle::Hollow) return;
    const int last_x = before(right);
    const int last_y = before(bottom);
    QRect rect(QPoint(left, top), QPoint(last_x, last_y));
    // On a picture, only its own pixels, a few rows at a time (see
    // kPieceRows); elsewhere (an SVG file) the rectangle as it is.
    std::vector<QRect> pieces;
    if (knows_drawn_ && rect.contains(image_->back_.rect()) && brush_color_ == QColor(Qt::white)) {
        // Only the tiles not known to be white already (each a row of tiles
        // high); nothing when there are none.
        pieces = drawn_.rects();
        drawn_.clear();
        // Before anything else is drawn, the tiles are set white in place:
        // a painter's fill of each tile run costs some thousands of
        // instructions before it writes a pixel, and these are hundreds of
        // short runs. White is every byte set in the picture's format.
        if (!crowd_ || !crowd_->draws()) {
            whiten(image_->back_, pieces);
            return;
        }
    } else if (device_->devType() == QInternal::Image) {
        drawn(left, top, last_x, last_y, 0);
        const auto* picture = static_cast<const QImage*>(device_);
        rect &= QRect(QPoint(0, 0), picture->deviceIndependentSize().toSize());
        const int rows = std::max(1, static_cast<int>(kPieceRows / picture->devicePixelRatio()));
        for (int y = rect.top(); y <= rect.bottom(); y += rows)
            pieces.push_back(QRect(QPoint(rect.left(), y), QPoint(rect.right(), std::min(rect.bottom(), y + rows - 1))));
    } else {
        pieces.push_back(rect);
    }
    for (const QRect& piece : pieces) {
        if (!crowd_) {
            painter_.fillRect(piece, brush_color_);
            continue;
        }
        // Weighed and placed by the pixels it fills (only the box drawn
        // before, when it whitens a whole picture).
        crowd_->add(Crowd::Kind::Fill, static_cast<int>(crowd_->fills.size()), 1, piece.top(), piece.bottom());
        crowd_->fills.emplace_back(piece, brush_color_);
        crowd_->weigh(piece.top(), piece.bottom(),
                      (span(piece.left(), piece.right()) + 1.0) * (span(piece.top(), piece.bottom()) + 1.0) / 16.0);
    }
}

void Canvas::moveTo(int x, int y) { pen_position_ = QPoint(x, y); }

void Canvas::lineTo(int x, int y) {
    const QPoint to(x, y);
    drawn_segment(pen_position_, to);
    if (crowd_) {
        const QLine g(pen_position_, to);
        crowd_->add_lines({&g, 1});
    } else {
        painter_.drawLine(pen_position_, to);
    }
    pen_position_ = to;
}

void Canvas::polyline(std::span<const QPoint> points) {
    if (points.size() < 2) return;
    Corners box;
    for (const QPoint& q : points) box.add(q);
    if (points.size() <= kWalkedSegments) {
        for (std::size_t i = 1; i < points.size(); ++i) drawn_segment(points[i - 1], points[i]);
    } else {
        drawn(box.left, box.top, box.right, box.bottom);
    }
    if (crowd_) {
        crowd_->add(Crowd::Kind::Polyline, static_cast<int>(crowd_->points.size()), static_cast<int>(points.size()),
                    box.top, box.bottom);
        crowd_->points.insert(crowd_->points.end(), points.begin(), points.end());
        double pixels = 0.0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            pixels += std::max(span(points[i - 1].x(), points[i].x()), span(points[i - 1].y(), points[i].y())) + 1.0;
        }
        crowd_->weigh(box.top, box.bottom, pixels * crowd_->ratio);
        return;
    }
    painter_.drawPolyline(points.data(), static_cast<int>(points.size()));
}

void Canvas::lines(std::span<const QLine> segments) {
    if (segments.empty()) return;
    if (knows_drawn_ && segments.size() <= kWalkedSegments) {
        for (const QLine& g : segments) drawn_segment(g.p1(), g.p2());
    } else if (knows_drawn_) {
        Corners box;
        for (const QLine& g : segments) {
            box.add(g.p1());
            box.add(g.p2());
        }
        drawn(box.left, box.top, box.right, box.bottom);
    }
    if (crowd_) {
        crowd_->add_lines(segments);
        return;
    }
    painter_.drawLines(segments.data(), static_cast<int>(segments.size()));
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
    const int last_x = before(right);
    const int last_y = before(bottom);
    const QRect box(QPoint(left, top), QPoint(last_x, last_y));
    drawn(left, top, last_x, last_y);
    if (crowd_) {
        crowd_->add(Crowd::Kind::Ellipse, static_cast<int>(crowd_->ellipses.size()), 1, std::min(top, last_y),
                    std::max(top, last_y));
        crowd_->ellipses.push_back(box);
        crowd_->weigh(top, last_y, 2.0 * (span(left, right) + span(top, bottom) + 2.0) * crowd_->ratio);
        return;
    }
    painter_.drawEllipse(box);
}

void Canvas::textOut(int x, int y, const QString& text) {
    if (crowd_) draw_crowd();
    if (knows_drawn_) drawn_.add_all();  // glyphs reach where they like
    painter_.setFont(font_);
    const QFontMetrics metrics(font_);
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
}

void Canvas::textBox(int x, int y, const QStringList& lines) {
    if (crowd_) draw_crowd();
    const QFont& font = font_;
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const int height = metrics.lineSpacing() * static_cast<int>(lines.size());
    drawn(x, y, x + width + 8, y + height + 4, 4);
    painter_.setPen(QPen(QColor(200, 200, 200)));
    painter_.setBrush(Qt::white);
    painter_.drawRect(QRect(x, y, width + 7, height + 3));
    painter_.setPen(QPen(Qt::black));
    applyBrush();
    painter_.setFont(font);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        painter_.drawText(QPoint(x + 4, y + 2 + i * metrics.lineSpacing() + metrics.ascent()), lines[i]);
    if (crowd_) draw_crowd();  // what is kept from here on starts with this pen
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
