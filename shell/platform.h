// SPDX-License-Identifier: GPL-3.0-or-later
// The small layer between the pages and Qt: an image widget that keeps a
// picture and reports the mouse, a canvas with integer coordinates to draw on
// it, a panel that reports its resizes, and the page timers' enabled state.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QFont>
#include <QPainter>
#include <QLine>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <span>
#include <vector>

class QTabWidget;
class QTimer;

// The tiles of a picture (kSize device pixels square: 32 cost the star
// figures at 1920 x 1080 a fifth less processor time than 64) outside which
// it is known to be white. A drawing marks the tiles its calls may set pixels in,
// a line the tiles along it, so that filling the picture white again and
// showing it touch about what the figure covers, not its whole box.
class DrawnTiles {
public:
    static constexpr int kSize = 32;

    // For a picture of this many device pixels: every tile, or none.
    void reset(QSize pixels, bool every);
    // The tiles meeting a box of device pixels (both corners included; any
    // ints).
    void add(long long left, long long top, long long right, long long bottom);
    // The tiles within `margin` pixels of the segment from a to b.
    void add_segment(QPoint a, QPoint b, int margin);
    void add_all() { reset(size_, true); }
    void clear() { reset(size_, false); }
    bool any() const;
    // The marked tiles as rectangles of device pixels within the picture:
    // in each row of tiles, each run of marked tiles, top to bottom and left
    // to right (so they can make a QRegion as they are).
    std::vector<QRect> rects() const;

private:
    QSize size_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<unsigned char> marked_;
};

// Shows its picture and reports mouse presses, moves (also with no button
// held) and releases in its own logical pixel coordinates. The picture is a
// QImage whose device pixel ratio matches the screen, so drawing in logical
// coordinates stays crisp on HiDPI screens.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    // The image keeps its own copy of the picture; canvases draw on that copy.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Whether a picture drawn now would reach the screen before the next
    // one: the image is hidden (nothing is paced then), or a frame of its
    // screen has passed since it was last painted.
    bool frame_due() const;
    // A drawing passed over because it was not due: unless the image is
    // drawn on meanwhile, frame_missed follows a frame from now, so that the
    // last state is drawn.
    void pass_frame();

signals:
    void frame_missed();

    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class Canvas;
    // Until a picture is given, the image draws on one of its own size.
    QImage& surface();
    // The picture a canvas draws on: the shown picture's size, pixel ratio
    // and format, its content left from an earlier drawing.
    QImage& back_surface();

    QImage picture_;
    QImage back_;
    // The tiles outside which each picture is known to be white (all of them
    // when nothing is known), so that filling a picture white again fills
    // only what was drawn on it, and showing a new one paints only where
    // either has been drawn.
    DrawnTiles picture_drawn_;
    DrawnTiles back_drawn_;
    QTimer* missed_;
    QElapsedTimer painted_;
};

// Draws a new picture for an ImageView for as long as it lives, then shows
// it in place of the old one. A drawing is all or nothing: when the canvas
// ends by an exception (a fault in the middle of a figure), the image keeps
// showing its last whole picture. The new picture starts with whatever an
// earlier drawing left on it, so a drawing begins by filling it.
// Coordinates are integers in logical pixels; the right and bottom edges of
// a rectangle or an ellipse's box are exclusive.
class Canvas {
public:
    enum class BrushStyle { Solid, Hollow };

    explicit Canvas(ImageView& image);
    // Draws straight onto a device (an SVG generator, say), in the font
    // given, and shows nothing.
    Canvas(QPaintDevice& device, const QFont& font);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void setBrushStyle(BrushStyle style);
    void setBrushColor(const QColor& color);
    void setPenColor(const QColor& color);
    void fillRect(int left, int top, int right, int bottom);
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    // One path of lines from each point to the next, in one call. At an inner
    // point the lines join, where lineTo after lineTo may set a pixel more.
    // The pen position is left alone. Fewer than two points draw nothing.
    void polyline(std::span<const QPoint> points);
    // Separate lines, each from its first point to its second, in one call:
    // the same pixels as moveTo and lineTo for each. The pen position is left
    // alone.
    void lines(std::span<const QLine> segments);
    void ellipse(int left, int top, int right, int bottom);
    // One line of text whose top left corner is at (x, y), in the pen's
    // colour and the image's font.
    void textOut(int x, int y, const QString& text);
    // Lines of text on a white box with a grey border whose top left corner
    // is at (x, y), in the image's font; the pen's colour is left black.
    void textBox(int x, int y, const QStringList& lines);

    // For figures of thousands of bodies. From begin_crowd to end_crowd the
    // fills, lines, polylines and ellipses are kept instead of drawn, and
    // end_crowd draws them in their order, a large crowd on a picture in
    // horizontal bands at once on the machine's cores. The picture is the
    // same to the pixel as drawn one call after another: each band is drawn
    // on a whole-picture copy, so every line and ellipse meets the same edges
    // as on the picture itself, and only the band's rows are taken back.
    // Text drawn meanwhile first draws what is kept. An exception before
    // end_crowd leaves the kept calls undrawn (the canvas then shows
    // nothing of its drawing anyway).
    void begin_crowd();
    void end_crowd();

    // A crowd that sets at least this many pixels (a fill's counted at a
    // sixteenth) is drawn in bands, a smaller one directly; returns the
    // number it replaces. The default is where the bands begin to pay; 0 and
    // infinity are for comparing the two ways, in tests and benchmarks. On
    // the GUI thread.
    static double set_crowd_bands_from(double pixels);

private:
    struct Crowd;

    void applyBrush();
    void draw_crowd();

    // Marks in drawn_ the tiles of a box of logical pixels (both corners
    // included) widened by a margin, or of the pixels near a segment.
    void drawn(int left, int top, int right, int bottom, int margin = 2);
    void drawn_segment(QPoint a, QPoint b);

    ImageView* image_;
    QPaintDevice* device_;
    DrawnTiles drawn_;      // as ImageView's, for the picture drawn on
    bool knows_drawn_ = false;
    QFont font_;
    int exceptions_;
    QPainter painter_;
    std::unique_ptr<Crowd> crowd_;
    BrushStyle brush_style_ = BrushStyle::Solid;
    QColor brush_color_ = Qt::white;
    QPoint pen_position_;
};

// A panel that reports every change of its size.
class AnimPanel : public QWidget {
    Q_OBJECT

public:
    explicit AnimPanel(QWidget* parent = nullptr);

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Narrows the tabs of a page control so that three captions such as
// "pendulum #1", "friction #1" and "torque #1" fit a 230-pixel strip.
void use_compact_tabs(QTabWidget* tabs);

// A page timer is enabled while it counts down. Enabling starts a fresh
// countdown of its interval. The event loop sleeps in whole milliseconds, so
// a timer restarted at the end of every tick would fire up to a millisecond
// late each time; on Linux an alarm armed with it wakes the loop when the
// countdown ends, and the timer fires on time.
bool timer_enabled(const QTimer* timer);
void set_timer_enabled(QTimer* timer, bool enabled);

// A new interval takes effect at once, also while the timer runs. A negative
// interval is taken as 0: the timer then fires as soon as the window is idle.
void set_timer_interval(QTimer* timer, int milliseconds);

// A white picture of the given logical size for a screen of the given device
// pixel ratio.
QImage new_bitmap(QSize logical_size, qreal device_pixel_ratio);
