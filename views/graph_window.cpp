// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/graph_window.h"

#include "messages/messages.h"
#include "shell/conversions.h"
#include "shell/guard.h"
#include "views/density_raster.h"
#include "views/energy_readout.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace views {

namespace {

using Plot = GraphWindow::Plot;
using Curve = GraphWindow::Curve;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegrees = 57.29577951308232;  // 180 / pi
// The size of a plot that is not on the screen: make_plot gives it to each new plot as its
// viewport, and save uses it for a plot that is hidden or has no size. Both must use the same
// value, so that a tab not yet opened is laid out as its saved picture will be.
constexpr QSize kUnshownSize(800, 600);
const QColor kSectionColour(0, 60, 160);
static_assert(GraphWindow::kPhaseShades == DensityRaster::kShades);

// The enumerators serve as array indices: for the tabs, seen_ and following_ in the order of Plot,
// for the boxes, graphs and keys of TimeTab in the order of Curve. Reordering either enum means
// reordering the lists built in the constructors with it.
std::size_t index(Plot plot) { return static_cast<std::size_t>(plot); }
std::size_t index(Curve curve) { return static_cast<std::size_t>(curve); }

// The rate of the state entry as drawn: deg/s for an angular velocity, the
// momentum as it stands.
double shown_rate(double value, bool hamilton) { return hamilton ? value : value * kDegrees; }

QString rate_label(int k, bool hamilton) {
    return hamilton ? QStringLiteral("p%1 (kg·m²/s)").arg(k) : QStringLiteral("ω%1 (deg/s)").arg(k);
}

QString centre_range(WrapCentre centre) {
    return centre == WrapCentre::Zero ? QStringLiteral("(−180°, 180°]") : QStringLiteral("[0°, 360°)");
}

QString angle_label(int k, bool wrapped, WrapCentre centre) {
    return wrapped ? QStringLiteral("θ%1 (deg, wrapped to %2)").arg(k).arg(centre_range(centre))
                   : QStringLiteral("θ%1 (deg)").arg(k);
}

// The plot's interactions and looks, alike in every tab.
QCustomPlot* make_plot(QWidget* parent) {
    // The plot is a child of parent, so Qt deletes it with the tab's widget; the tabs keep plain
    // pointers to it.
    auto* plot = new QCustomPlot(parent);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(320, 240);
    // Drawn at the size a file of it has while it is not shown; shown, it
    // takes its own.
    plot->setViewport(QRect(QPoint(0, 0), kUnshownSize));
    return plot;
}

// Device pixels per logical pixel of what the painter draws on.
double device_ratio(const QCPPainter* painter) {
    // A painter without a device counts as ratio 1, and a ratio below 1 is raised to 1, so the
    // callers can divide by the result.
    const QPaintDevice* device = painter->device();
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

// Sets the axis to [lo, hi] when it is a range (a single value gets a unit
// around it).
void set_range(QCPAxis* axis, double lo, double hi) {
    // Written as a negated comparison so that NaN fails it too. An extent over no finite values
    // comes in as (+inf, -inf), and it also leaves the axis as it was.
    if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return;
    if (lo == hi) {
        // A constant curve would give an axis of zero length. A single value of 40 becomes [38,
        // 42], and 0, of which five per cent is nothing, becomes [-1, 1].
        const double pad = lo != 0.0 ? std::fabs(lo) * 0.05 : 1.0;
        lo -= pad;
        hi += pad;
    }
    axis->setRange(lo, hi);
}

// The extremes of an angle series (radians) as drawn, wrapped or not.
void angle_extent(double lo, double hi, bool wrapped, WrapCentre centre, double* out_lo, double* out_hi) {
    // The inputs are taken by value, so a caller may pass the addresses of the same variables for
    // the results, as TimeTab::follow does.
    lo *= kDegrees;
    hi *= kDegrees;
    // An empty extent passes through unwrapped and still has lo above hi, so that the caller's own
    // check can see it. Otherwise the ends are wrapped when both lie in one turn, and the whole
    // range is taken when a turn's edge lies between them. From -10 to 30 degrees stays so in
    // (-180, 180], but in [0, 360) the edge at 0 is crossed and the result is 0 to 360.
    if (!(lo <= hi) || !wrapped) {
        *out_lo = lo;
        *out_hi = hi;
    } else if (wrap_turn(lo, centre) == wrap_turn(hi, centre)) {
        *out_lo = wrap_degrees(lo, centre);
        *out_hi = wrap_degrees(hi, centre);
    } else {
        *out_lo = centre == WrapCentre::Zero ? -180.0 : 0.0;
        *out_hi = centre == WrapCentre::Zero ? 180.0 : 360.0;
    }
}

// A time curve drawn from the history: its points are made for the plot's
// columns as it is drawn. On the screen and in a PNG the points that fall in
// one pixel column light the column's pixels from the highest to the lowest
// of them (filled at once), and consecutive points in different columns are
// joined by a line: the polyline's look (to a pixel at the ends of its
// strokes) at a fraction of its cost where the columns are tall, and the
// same pixels for the decimated points as for every sample. A lone point
// between two gaps lights nothing. A dashed pen draws every other four
// columns (and the longer joins dashed). Vector files get the polyline.
class DecimatedGraph : public QCPGraph {
public:
    // The callback brings the graph's points up to date for the given pixel ratio. It runs inside
    // draw, after the axes and the layout are settled, since the columns depend on both.
    DecimatedGraph(QCPAxis* key, QCPAxis* value, std::function<void(DecimatedGraph*, double)> fill)
        : QCPGraph(key, value), fill_(std::move(fill)) {}

protected:
    // The data is filled before either way of drawing is chosen, because both read the same
    // container. Vector output is filled at ratio 1, as it has no device pixels to match, and then
    // goes to the base class as a polyline.
    void draw(QCPPainter* painter) override {
        const bool vectors = painter->modes().testFlag(QCPPainter::pmVectorized);
        fill_(this, vectors ? 1.0 : device_ratio(painter));
        if (vectors || mLineStyle != lsLine || !mKeyAxis || !mValueAxis) {
            QCPGraph::draw(painter);
            return;
        }
        if (mKeyAxis->range().size() <= 0 || mDataContainer->isEmpty()) return;
        draw_columns(painter);
    }

private:
    // One pass over the points cuts them into runs, one for each stretch of consecutive points in
    // the same pixel column, and notes a join wherever the curve moves from one column to another.
    // The runs are then filled as rectangles, and the joins that would still light something are
    // drawn as lines in one call.
    void draw_columns(QCPPainter* painter) {
        QPen pen = mPen;
        if (qFuzzyCompare(pen.widthF(), 1.0)) pen.setWidth(0);  // cosmetic, as the polyline's
        const bool dashed = pen.style() != Qt::SolidLine;
        const double ratio = device_ratio(painter);
        QCPAxis* key = mKeyAxis.data();
        QCPAxis* value = mValueAxis.data();
        runs_.clear();
        joins_.clear();
        Run run;
        // Ends the current run and starts an empty one. A run cut in two by a gap gives two
        // entries for the same column, which fill_runs merges again.
        const auto close = [&] {
            if (run.points == 0) return;
            // A lone point between gaps lights nothing, as in a polyline.
            run.filled = (run.points >= 2 || run.joined) && !(dashed && off_stripe(run.column));
            runs_.push_back(run);
            run = Run{};
        };
        QPointF last;
        bool have_last = false;
        for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it) {
            // NaN marks a gap. The run is closed and have_last cleared, so the next point starts a
            // run of its own and no join is made across the gap.
            if (std::isnan(it->value) || std::isnan(it->key)) {
                close();
                have_last = false;
                continue;
            }
            const QPointF at(key->coordToPixel(it->key), value->coordToPixel(it->value));
            const double column = std::floor(at.x() * ratio);
            const double row = std::floor(at.y() * ratio);
            // The order here matters. The old run is marked as joined before close decides whether
            // it is filled; close then pushes it, so that runs_.size() - 1 is its index for the
            // join; and the flag is set again because close has put a fresh run in its place. Just
            // below, the fresh run takes the current point, so the join's second run, at before +
            // 1, will exist.
            if (have_last && column != run.column) {
                run.joined = true;
                close();
                joins_.push_back({QLineF(last, at), runs_.size() - 1});
                run.joined = true;
            }
            if (run.points == 0) {
                run.column = column;
                run.top = run.bottom = row;
            }
            // Rows grow downwards, so top is the smallest row and bottom the largest. Points at
            // rows 12, 7 and 9 of one column give a run from 7 to 12, both ends included.
            run.top = std::min(run.top, row);
            run.bottom = std::max(run.bottom, row);
            ++run.points;
            last = at;
            have_last = true;
        }
        close();
        painter->setAntialiasing(false);
        // Antialiasing is off before the rectangles are filled, so that each one covers whole
        // device pixels and neighbouring columns leave no pale seams.
        fill_runs(painter, pen.color(), ratio);
        // A join between neighbouring columns whose rows both columns fill
        // already lights nothing new (in a dense band, nearly all of them).
        lines_.clear();
        // A join spanning rows 10 to 14 between columns 50 and 51 is left out when both columns
        // are filled at least from 10 to 14. If one of them stops at row 12, or the columns are
        // further apart, the line is still needed to close the curve.
        for (const Join& j : joins_) {
            const Run& a = runs_[j.before];
            const Run& b = runs_[j.before + 1];
            const double top = std::floor(std::min(j.line.y1(), j.line.y2()) * ratio);
            const double bottom = std::floor(std::max(j.line.y1(), j.line.y2()) * ratio);
            const bool neighbours = std::fabs(b.column - a.column) == 1.0;
            const bool covered = a.filled && b.filled && neighbours && top >= a.top && bottom <= a.bottom &&
                                 top >= b.top && bottom <= b.bottom;
            // Dashed: a short join shows only between two columns shown.
            const bool hidden = dashed && neighbours && (off_stripe(a.column) || off_stripe(b.column));
            if (!covered && !hidden) lines_.append(j.line);
        }
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(lines_.constData(), static_cast<int>(lines_.size()));
    }

    // The filled runs' pixels. A column is one rectangle of its rows; where
    // neighbouring columns all light a tall stretch of the same rows (a band
    // of many samples to a column), that core is one rectangle across them
    // and each column adds only what it lights above and below it, so that
    // a band costs about its rows, not its pixels one column at a time.
    // What lies outside the painter's clip is left out (it would not show).
    using Rows = std::vector<std::pair<double, double>>;  // disjoint, ascending, inclusive
    // A column's merged rows are a slice of rows_, held as an index and a count and not as
    // pointers, because rows_ may reallocate while later columns are added.
    struct ColumnRows {
        double column;
        std::size_t first, count;  // in rows_
    };

    // Works in device pixels throughout and goes back to logical coordinates in paint. It first
    // gathers the rows of each column, clipped and merged, and then paints them, taking
    // neighbouring columns together where they form a band.
    void fill_runs(QCPPainter* painter, const QColor& colour, double ratio) {
        // Without a clip the area is a square of a million units, large enough to leave a plot's
        // own columns alone while the arithmetic below stays the same.
        const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(0, 0, 1e6, 1e6);
        const double left = std::floor(clip.left() * ratio), right = std::ceil(clip.right() * ratio);
        const double top = std::floor(clip.top() * ratio), bottom = std::ceil(clip.bottom() * ratio);
        if (!(right > left && bottom > top)) return;
        // Rows are inclusive and columns half open, hence the 1 added to the height alone. At
        // ratio 2, column 10 with rows 4 to 7 becomes a rectangle at (5, 2), half a unit wide and
        // two high. An empty stretch, with a above b, paints nothing, and the band code below
        // relies on that.
        const auto paint = [&](double x0, double x1, double a, double b) {  // columns x0 to x1 - 1, rows a to b
            if (a <= b && x0 < x1)
                painter->fillRect(QRectF(x0 / ratio, a / ratio, (x1 - x0) / ratio, (b - a + 1.0) / ratio), colour);
        };
        // Each column's rows, merged.
        columns_.clear();
        rows_.clear();
        for (std::size_t i = 0; i < runs_.size();) {
            const double column = runs_[i].column;
            const std::size_t first = rows_.size();
            // Takes every consecutive run of this column. There is more than one when gaps split
            // the curve within a single pixel column.
            for (; i < runs_.size() && runs_[i].column == column; ++i) {
                const Run& r = runs_[i];
                if (!r.filled || column < left || column > right) continue;
                const double a = std::max(r.top, top), b = std::min(r.bottom, bottom);
                if (a <= b) rows_.emplace_back(a, b);
            }
            // A column that is unfilled or wholly outside the clip gets no entry, so each entry of
            // columns_ has at least one stretch of rows and the code below may read its first
            // without a check.
            if (rows_.size() == first) continue;
            std::sort(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.end());
            std::size_t k = first;
            // Merges in place: k is the last stretch kept and m the one examined, and k stays
            // behind m, so nothing unread is overwritten. Stretches that overlap or touch become
            // one: 3 to 5 and 6 to 9 give 3 to 9, while 3 to 5 and 7 to 9 stay apart.
            for (std::size_t m = first + 1; m < rows_.size(); ++m) {
                if (rows_[m].first <= rows_[k].second + 1.0)
                    rows_[k].second = std::max(rows_[k].second, rows_[m].second);
                else
                    rows_[++k] = rows_[m];
            }
            rows_.resize(k + 1);
            columns_.push_back({column, first, rows_.size() - first});
        }
        // Groups of up to kGroup neighbouring columns of one stretch each.
        for (std::size_t g = 0; g < columns_.size();) {
            std::size_t e = g + 1;
            double core_top = rows_[columns_[g].first].first, core_bottom = rows_[columns_[g].first].second;
            bool single = columns_[g].count == 1;
            // Extends the group while the next column is the direct neighbour and has one stretch,
            // narrowing the core to the rows that all of them share. The core can become empty
            // here, with its top below its bottom; the height test that follows then turns the
            // group down.
            while (single && e < columns_.size() && e - g < kGroup && columns_[e].column == columns_[e - 1].column + 1.0 &&
                   columns_[e].count == 1) {
                core_top = std::max(core_top, rows_[columns_[e].first].first);
                core_bottom = std::min(core_bottom, rows_[columns_[e].first].second);
                ++e;
            }
            if (!single || e - g < 2 || core_bottom - core_top + 1.0 < kTall) {
                // No band here: the first column as it is.
                const ColumnRows& c = columns_[g];
                for (std::size_t m = c.first; m < c.first + c.count; ++m)
                    paint(c.column, c.column + 1.0, rows_[m].first, rows_[m].second);
                // Moves on by one column only, since the next column may still begin a band of its
                // own with those after it.
                ++g;
                continue;
            }
            // Columns with rows 10 to 40, 12 to 45 and 8 to 38 share 12 to 38, which is 27 rows
            // and enough for a core. After that one rectangle, the first column adds 10 to 11, the
            // second 39 to 45, and the third 8 to 11. No pixel is painted twice, so a translucent
            // colour would stay even.
            paint(columns_[g].column, columns_[e - 1].column + 1.0, core_top, core_bottom);
            for (std::size_t m = g; m < e; ++m) {
                const auto [a, b] = rows_[columns_[m].first];
                paint(columns_[m].column, columns_[m].column + 1.0, a, core_top - 1.0);
                paint(columns_[m].column, columns_[m].column + 1.0, core_bottom + 1.0, b);
            }
            g = e;
        }
    }
    static constexpr std::size_t kGroup = 16;  // columns a core spans at most
    static constexpr double kTall = 16.0;      // rows a core has at least
    // These buffers, like the runs, joins and lines further down, are members so that their memory
    // is used again at the next draw. Each is cleared before it is filled and holds nothing of
    // value between draws.
    std::vector<ColumnRows> columns_;
    Rows rows_;

    // A dashed curve shows four columns of every eight.
    static bool off_stripe(double column) { return static_cast<long long>(std::floor(column / 4.0)) % 2 != 0; }

    // The points in one column: its column and its rows' extremes (device
    // pixels), how many, whether a join touches it and whether it is filled.
    struct Run {
        double column = 0.0, top = 0.0, bottom = 0.0;
        int points = 0;
        bool joined = false;
        bool filled = false;
    };
    // A join from the last point of runs_[before] to the first of the next.
    struct Join {
        QLineF line;
        std::size_t before;
    };
    std::vector<Run> runs_;
    std::vector<Join> joins_;
    QVector<QLineF> lines_;
    std::function<void(DecimatedGraph*, double)> fill_;
};

}  // namespace

// What draws a density image: its image of the plot's axis rect at a pixel
// ratio, or its points as vectors.
class DensityOwner {
public:
    virtual ~DensityOwner() = default;
    // The image for rect at ratio, and where it goes (rect, or where an
    // image built for other axes lands on these while a new one waits).
    virtual QImage image(const QRect& rect, double ratio, bool exact, QRectF* target) = 0;
    // The number of points that draw_vectors would have to draw; DensityPlot::draw chooses between
    // vectors and an image by it.
    virtual std::size_t points() const = 0;
    virtual void draw_vectors(QCPPainter* painter, const QRect& rect) = 0;
};

namespace {

class DensityPlot : public QCPAbstractPlottable {
public:
    // The owner is held by reference and called at each draw, so it has to outlive the plot's last
    // replot.
    DensityPlot(QCPAxis* key, QCPAxis* value, DensityOwner& owner) : QCPAbstractPlottable(key, value), owner_(owner) {
        setAntialiased(false);
    }
    // A negative distance tells QCustomPlot that the image was not hit, so it can't be selected.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1.0; }
    // Reports no range for the key, and likewise for the value below. QCustomPlot's own rescaling
    // therefore ignores the image, and the axes are set through DensityTab::follow.
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        found = false;
        return {};
    }

protected:
    void draw(QCPPainter* painter) override {
        const QRect rect = keyAxis()->axisRect()->rect();
        if (rect.width() <= 0 || rect.height() <= 0) return;
        const bool vectors = painter->modes().testFlag(QCPPainter::pmVectorized);
        // Up to kVectorPoints the points themselves go into a vector file; beyond that the file
        // would grow with every sample, and an image is put in instead.
        if (vectors && owner_.points() <= GraphWindow::kVectorPoints) {
            owner_.draw_vectors(painter, rect);
            return;
        }
        // Vector files get the image at twice their resolution, and files an
        // image made for them whatever it costs.
        const bool exact = painter->modes().testFlag(QCPPainter::pmNoCaching);
        QRectF target = rect;
        const QImage image = owner_.image(rect, vectors ? 2.0 : device_ratio(painter), exact, &target);
        // A null image means there was no memory for the raster; the axes are then drawn with
        // nothing between them.
        if (!image.isNull()) painter->drawImage(target, image);
    }
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

private:
    DensityOwner& owner_;
};

}  // namespace

// --- the tabs --------------------------------------------------------------------

class GraphTab {
public:
    // The window drives each tab in a fixed order: changes tells whether anything moved, update
    // brings the tab's own data up to date, update_labels and follow set the captions and axes
    // from that data, and then the plot is redrawn. A tab that overrides update must leave labels
    // and axes to the later calls. The tab object belongs to the window, its widgets to Qt.
    GraphTab(GraphWindow& window, Plot which) : w_(window), which_(which) {}
    virtual ~GraphTab() = default;

    // Made without a parent; the window's tab widget takes it over when the tab is added. The plot
    // is a descendant of it. Both must be set by the end of the derived class's constructor.
    QWidget* widget = nullptr;
    QCustomPlot* plot = nullptr;

    // The axes to the data held: tight (Fit, a new run), or only growing
    // (while following).
    virtual void follow(bool tight) = 0;
    // The window closes: what the tab built from the history goes.
    virtual void drop() = 0;
    virtual void update_labels() = 0;
    virtual QString file_stem() const = 0;
    // What the tab is drawn from moved when this did: the history's change
    // counter, unless the tab reads something else.
    virtual std::uint64_t changes() const { return history().changes(); }
    // Brings what the tab holds up to date before it is drawn.
    virtual void update() {}

protected:
    // Asked of the source at every use and not kept, so the tab holds no reference of its own to
    // the page's history.
    History& history() const { return w_.source_.history(); }
    int pendulum() const { return w_.pendulum(); }
    bool hamilton() const { return w_.hamilton_shown_; }
    WrapCentre centre() const { return w_.wrap_centre(); }
    bool saving() const { return w_.saving_; }
    // The row above the plot, with Fit and Save... at its end.
    QHBoxLayout* begin_tab(QCustomPlot** made) {
        // Builds the widget, the row of controls and the plot below it. A constructor calls this
        // first, adds its own controls to the returned row, and calls end_row last, so that the
        // stretch there pushes Fit and Save to the right edge.
        widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        plot = make_plot(widget);
        *made = plot;
        layout->addWidget(plot, 1);
        return row;
    }
    void end_row(QHBoxLayout* row) {
        row->addStretch(1);
        // The buttons are connected to signals of the plot, so the plot must exist by now.
        row->addWidget(w_.plot_buttons(which_, plot));
    }

    GraphWindow& w_;
    const Plot which_;
};

// The time plot: two panels over one time axis, the motion above, the energy
// below, each curve decimated per column as it is drawn.
class TimeTab : public GraphTab {
public:
    explicit TimeTab(GraphWindow& window) : GraphTab(window, Plot::Time) {
        QCustomPlot* p = nullptr;
        QHBoxLayout* row = begin_tab(&p);
        wrapped_box = new QCheckBox(QStringLiteral("Wrapped angle"), widget);
        row->addWidget(wrapped_box);
        row->addSpacing(12);
        const QString names[] = {QStringLiteral("Angle"), QStringLiteral("Rate"), QStringLiteral("Energy"),
                                 QStringLiteral("Drift")};
        for (std::size_t c = 0; c < 4; ++c) {
            boxes[c] = new QCheckBox(names[c], widget);
            // Ticked before the signal is connected: the window is still building its list of
            // tabs, and show_curve looks this tab up in it.
            boxes[c]->setChecked(true);
            row->addWidget(boxes[c]);
            QObject::connect(boxes[c], &QCheckBox::toggled, &w_,
                             [this, c](bool on) { w_.show_curve(static_cast<Curve>(c), on); });
        }
        QObject::connect(wrapped_box, &QCheckBox::toggled, &w_, [this](bool on) { w_.set_wrapped(on); });
        end_row(row);

        QCPAxisRect* upper = p->axisRect();
        auto* lower = new QCPAxisRect(p);
        p->plotLayout()->addElement(1, 0, lower);
        // The margin group gives both panels the same left and right margins, however wide their
        // tick labels are. Besides lining up the two time axes, this is what lets fill use one set
        // of column bounds for all four curves.
        auto* group = new QCPMarginGroup(p);
        upper->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        lower->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        for (QCPAxisRect* rect : {upper, lower}) {
            rect->axis(QCPAxis::atRight)->setVisible(true);
            rect->axis(QCPAxis::atRight)->setTickLabels(true);
            const QList<QCPAxis*> horizontal{rect->axis(QCPAxis::atBottom)};
            const QList<QCPAxis*> vertical{rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)};
            rect->setRangeDragAxes(horizontal, vertical);
            rect->setRangeZoomAxes(horizontal, vertical);
        }
        QCPAxis* upper_t = upper->axis(QCPAxis::atBottom);
        QCPAxis* lower_t = lower->axis(QCPAxis::atBottom);
        lower_t->setLabel(QStringLiteral("t (s)"));
        // The two time axes drive each other. This does not go round for ever, because setRange
        // emits nothing when the range is already the one asked for.
        QObject::connect(upper_t, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), lower_t,
                         qOverload<const QCPRange&>(&QCPAxis::setRange));
        QObject::connect(lower_t, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), upper_t,
                         qOverload<const QCPRange&>(&QCPAxis::setRange));

        const QColor colours[] = {QColor(0, 90, 200), QColor(200, 40, 40), QColor(0, 130, 60), QColor(230, 120, 0)};
        QCPAxisRect* rects[] = {upper, upper, lower, lower};
        const QCPAxis::AxisType sides[] = {QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atLeft, QCPAxis::atRight};
        for (std::size_t c = 0; c < 4; ++c) {
            // The callback keeps the curve's index c, by which fill finds its quantity, its cached
            // key and its partner. The plot owns the graph.
            auto* g = new DecimatedGraph(rects[c]->axis(QCPAxis::atBottom), rects[c]->axis(sides[c]),
                                         [this, c](DecimatedGraph* graph, double ratio) { fill(c, graph, ratio); });
            g->setPen(QPen(colours[c], 1.0));
            g->setAdaptiveSampling(false);  // the points are one stroke a column already
            g->setAntialiased(false);
            rects[c]->axis(sides[c])->setLabelColor(colours[c]);
            graphs[c] = g;
        }
        // Within a segment E and its drift are the same curve on their own
        // axes: the drift is dashed so that E shows through.
        QPen dashed = graphs[index(Curve::EnergyChange)]->pen();
        dashed.setStyle(Qt::DashLine);
        graphs[index(Curve::EnergyChange)]->setPen(dashed);
        // Each panel has its own legend; the plot's own one is the upper's.
        auto* lower_legend = new QCPLegend;
        lower->insetLayout()->addElement(lower_legend, Qt::AlignTop | Qt::AlignRight);
        lower_legend->setLayer(QStringLiteral("legend"));
        p->legend->setVisible(true);
        for (std::size_t c = 2; c < 4; ++c) {
            // QCustomPlot puts a new plottable into the plot's main legend by itself, so the two
            // energy curves have to be taken out of it before they join the lower panel's.
            graphs[c]->removeFromLegend(p->legend);
            graphs[c]->addToLegend(lower_legend);
        }
        for (QCPLegend* legend : {p->legend, lower_legend}) legend->setBrush(QColor(255, 255, 255, 220));
        graphs[index(Curve::Energy)]->setName(QStringLiteral("E"));
    }

    CurveQuantity quantity(std::size_t c) const {
        CurveQuantity s;
        // The index is cast straight to the kind, so Curve and CurveQuantity::Kind must list the
        // four quantities in the same order.
        s.kind = static_cast<CurveQuantity::Kind>(c);
        // Wrapping is set for the angle alone. As the flag is part of the cached key, ticking the
        // box leaves the points of the other three curves valid.
        s.wrapped = c == index(Curve::Angle) && wrapped_box->isChecked();
        s.centre = centre();
        s.hamilton = history().hamilton();
        return s;
    }

    // The curve's points for the columns it is drawn in now; nothing done
    // when nothing it depends on has moved.
    void fill(std::size_t c, DecimatedGraph* graph, double ratio) {
        const History& h = history();
        QCPAxis* key = graph->keyAxis();
        const QRect rect = key->axisRect()->rect();
        const CurveQuantity s = quantity(c);
        // The key holds everything the points depend on: the data, the visible time range, the
        // panel, the ratio and the way the quantity is shown. A replot with an equal key, such as
        // one after a change of label, keeps the points as they are.
        const Drawn now{h.changes(), h.run(), key->range().lower, key->range().upper, rect, ratio, s.wrapped,
                        s.centre, plain, h.watched()};
        if (drawn[c] && *drawn[c] == now) return;
        // The columns are the same for the four curves (one time axis, one
        // width): found once.
        const Drawn geometry{now.changes, now.run,   now.lower, now.upper, QRect(rect.left(), 0, rect.width(), 1),
                             ratio,       false,     WrapCentre::Zero, false, 0};
        if (!bounds_for || !(*bounds_for == geometry)) {
            Columns columns;
            columns.to_pixel = [key](double t) { return key->coordToPixel(t); };
            columns.ratio = ratio;
            columns.first = std::floor(rect.left() * ratio);
            // The last column is found by flooring the right edge, not the width, so that no
            // column is lost to rounding. With left 61, width 400 and ratio 1.5, the first column
            // is 91, the end is 691 and the count is 600.
            columns.count = static_cast<int>(std::floor((rect.left() + rect.width()) * ratio) - columns.first);
            column_bounds(h, columns, bounds);
            bounds_for = geometry;
        }
        // The energy and its drift are one series with the same cuts: one
        // walk makes both.
        const std::size_t energy = index(Curve::Energy), drift = index(Curve::EnergyChange);
        const bool pair = !plain && (c == energy || c == drift);
        const std::size_t other = c == energy ? drift : energy;
        // The partner's key is stored along with its points, so when its own draw comes in the
        // same replot, fill returns at the comparison above. This holds because both curves are in
        // the lower panel and neither is wrapped, which makes their keys equal. A hidden partner
        // is left out, and the curve is made alone further down.
        if (pair && graphs[other]->visible()) {
            const CurveQuantity s_other = quantity(other);
            decimate_curves(h, {{&s, &points}, {&s_other, &other_points}}, bounds);
            set_points(graphs[other], other_points);
            drawn[other] = now;
        } else if (plain) {
            plain_curve(h, s, bounds, points);
        } else {
            decimate_curve(h, s, bounds, points);
        }
        set_points(graph, points);
        drawn[c] = now;
    }

    static void set_points(QCPGraph* graph, const std::vector<CurvePoint>& points) {
        QVector<QCPGraphData> data;
        data.reserve(static_cast<int>(points.size()));
        // A value too large to draw (an overflowing drift) is a gap.
        for (const CurvePoint& q : points) data.append(QCPGraphData(q.t, std::isfinite(q.v) ? q.v : kNaN));
        // The flag says the points are already sorted by time, which spares QCustomPlot a sort;
        // the points must therefore come in ascending order.
        graph->data()->set(data, true);
    }

    // The axes span the whole history held, whether tight is set or not: redrawing this plot after
    // a change of axes costs only its columns.
    void follow(bool) override {
        const History& h = history();
        if (h.empty()) return;
        const std::uint64_t a = h.first_number(), b = h.end_number();
        QCPAxis* time = graphs[0]->keyAxis();
        // The end number is one past the last sample, so b - 1 needs a history that isn't empty;
        // the return above sees to that.
        set_range(time, h.time_of(a), h.time_of(b - 1));
        for (std::size_t c = 0; c < 4; ++c) {
            if (!graphs[c]->visible()) continue;
            double lo = kInf, hi = -kInf;
            switch (static_cast<Curve>(c)) {
            case Curve::Angle:
                h.extent(History::kAngle, a, b, &lo, &hi);
                angle_extent(lo, hi, wrapped_box->isChecked(), centre(), &lo, &hi);
                break;
            case Curve::Rate:
                h.extent(History::kRate, a, b, &lo, &hi);
                lo = shown_rate(lo, h.hamilton());
                hi = shown_rate(hi, h.hamilton());
                break;
            case Curve::Energy:
                h.extent(History::kEnergy, a, b, &lo, &hi);
                break;
            case Curve::EnergyChange:
                // The drift has a different origin in each segment, so its extremes can't come
                // from the energy's overall extremes. Within a segment it is linear in the energy,
                // so the two ends are enough. With e0 = 2, a rest energy of 0 and energies from
                // 1.98 to 2.04, the drift runs from -0.01 to 0.02.
                for (std::size_t i = 0; i < h.segments(); ++i) {
                    double e_lo, e_hi;
                    h.energy_extent(i, &e_lo, &e_hi);
                    if (!(e_lo <= e_hi)) continue;
                    const History::Segment& s = h.segment(i);
                    for (double e : {e_lo, e_hi}) {
                        const double d = page::energy_drift(e, s.e0, s.rest).value;
                        // An overflowing drift is drawn as a gap by set_points, so it must not
                        // stretch the axis either.
                        if (!std::isfinite(d)) continue;
                        lo = std::min(lo, d);
                        hi = std::max(hi, d);
                    }
                }
                break;
            }
            QCPAxis* axis = graphs[c]->valueAxis();
            set_range(axis, lo, hi);
            axis->scaleRange(1.08, axis->range().center());  // room around the curve
        }
    }

    // The cached keys go with the points. If one stayed, fill would take an emptied graph for an
    // up-to-date one when the window is opened again.
    void drop() override {
        for (QCPGraph* g : graphs) g->data()->clear();
        drawn.fill(std::nullopt);
        bounds_for.reset();
    }

    void update_labels() override {
        const int k = pendulum() + 1;
        QCPGraph* angle = graphs[index(Curve::Angle)];
        QCPGraph* rate = graphs[index(Curve::Rate)];
        const QString angle_name = angle_label(k, wrapped_box->isChecked(), centre());
        angle->setName(angle_name);
        rate->setName(rate_label(k, hamilton()));
        angle->valueAxis()->setLabel(w_.curve_shown(Curve::Angle) ? angle_name : QString());
        rate->valueAxis()->setLabel(w_.curve_shown(Curve::Rate) ? rate_label(k, hamilton()) : QString());
        graphs[index(Curve::Energy)]->valueAxis()->setLabel(w_.curve_shown(Curve::Energy) ? QStringLiteral("E (J)")
                                                                                          : QString());
        // What the drift shows: relative to the energy above the rest where
        // that is known and not zero, the plain change elsewhere.
        const History& h = history();
        bool relative = false, plain_change = false;
        for (std::size_t i = 0; i < h.segments(); ++i) {
            const History::Segment& s = h.segment(i);
            // A segment without a finite starting energy has no drift to show and has no say in
            // the label. For the others, energy_drift is called with e0 as its own energy, since
            // only its choice between the relative form and the plain change is wanted.
            if (!std::isfinite(s.e0)) continue;
            (page::energy_drift(s.e0, s.e0, s.rest).relative ? relative : plain_change) = true;
        }
        QString drift;
        QString name;
        if (relative && !plain_change) {
            name = QStringLiteral("(E − E₀)/(E₀ − E_rest)");
            drift = name + QStringLiteral("  (E₀ at each segment's start)");
        } else if (relative) {
            name = QStringLiteral("(E − E₀)/(E₀ − E_rest) or ΔE");
            drift = QStringLiteral("(E − E₀)/(E₀ − E_rest); ΔE = E − E₀ (J) where E_rest is unknown or E₀ = E_rest");
        } else {
            name = QStringLiteral("ΔE = E − E₀");
            drift = QStringLiteral("ΔE = E − E₀ (J)  (E₀ at each segment's start)");
        }
        graphs[index(Curve::EnergyChange)]->setName(name);
        graphs[index(Curve::EnergyChange)]->valueAxis()->setLabel(w_.curve_shown(Curve::EnergyChange) ? drift
                                                                                                       : QString());
        boxes[index(Curve::Rate)]->setText(hamilton() ? QStringLiteral("Momentum") : QStringLiteral("Rate"));
    }

    QString file_stem() const override { return QStringLiteral("time"); }

    // Whatever comes to influence the points of a curve has to be added here, or fill will go on
    // showing the old ones. The comparison is exact on purpose: the smallest zoom moves the
    // columns.
    struct Drawn {
        std::uint64_t changes, run;
        double lower, upper;
        QRect rect;
        double ratio;
        bool wrapped;
        WrapCentre centre;
        bool plain;
        int pendulum;
        bool operator==(const Drawn&) const = default;
    };

    QCheckBox* wrapped_box = nullptr;
    std::array<QCheckBox*, 4> boxes{};
    std::array<QCPGraph*, 4> graphs{};
    std::array<std::optional<Drawn>, 4> drawn{};
    // The key that bounds was made for; empty when the bounds must be found afresh.
    std::optional<Drawn> bounds_for;
    ColumnBounds bounds;
    // Working storage for fill, kept between draws for its memory. The second is used when the
    // energy and its drift are made together.
    std::vector<CurvePoint> points, other_points;
    // When set, fill takes its points from plain_curve and makes each of the energy curves by
    // itself.
    bool plain = false;
};

// What the phase portrait and the section share: a density image over
// wrapped angle and rate, built as it is drawn, and the axes following the
// data (only growing while following, so that the image is not built afresh
// at every new extreme).
class DensityTab : public GraphTab, public DensityOwner {
public:
    DensityTab(GraphWindow& window, Plot which) : GraphTab(window, which) {}

    QCheckBox* density_box = nullptr;
    DensityPlot* image_plot = nullptr;
    QImage last_image;

    // Called between begin_tab and end_row, as it needs the plot and the row that begin_tab makes.
    // One choice of shading serves both density tabs: the window keeps their boxes alike.
    void add_density(QHBoxLayout* row) {
        density_box = new QCheckBox(QStringLiteral("Shade by density"), widget);
        row->addWidget(density_box);
        QObject::connect(density_box, &QCheckBox::toggled, &w_, [this](bool on) { w_.set_density_shading(on); });
        image_plot = new DensityPlot(plot->xAxis, plot->yAxis, *this);
    }

    // Where the point (x, y) of the plot lands in the image of rect at ratio.
    QPointF device(double x, double y) const {
        // Mixes the plot's present axes with the rect and ratio in built_, so the result fits the
        // raster only while the axes are those the raster was built for. With the rect's left edge
        // at 60 and ratio 2, a point at pixel 85 lands in raster column 50.
        return {(plot->xAxis->coordToPixel(x) - built_.rect.left()) * built_.ratio,
                (plot->yAxis->coordToPixel(y) - built_.rect.top()) * built_.ratio};
    }

    // Points held from which a new image waits for the axes to rest.
    static constexpr std::size_t kRestingRebuild = 200'000;
    static constexpr int kRestMs = 150;

    QImage image(const QRect& rect, double ratio, bool exact, QRectF* target) override {
        // What the raster depends on. The shading is not part of it: the raster collects the same
        // points for either, and rendered_density_ records which shading the last image was
        // rendered with.
        const Built now{rect,
                        ratio,
                        plot->xAxis->range().lower,
                        plot->xAxis->range().upper,
                        plot->yAxis->range().lower,
                        plot->yAxis->range().upper,
                        pendulum(),
                        centre(),
                        run(),
                        history().hamilton()};
        bool changed = false;
        if (!valid_ || !(built_ == now) || stale()) {
            // Only the axes moved (a zoom or a drag) over many points: the
            // image made for the old ones, moved and scaled onto the new,
            // until the axes rest.
            if (valid_ && !exact && !saving() && !last_image.isNull() && points() > kRestingRebuild &&
                built_.same_but_axes(now)) {
                *target = QRectF(QPointF(plot->xAxis->coordToPixel(built_.x_lo), plot->yAxis->coordToPixel(built_.y_hi)),
                                 QPointF(plot->xAxis->coordToPixel(built_.x_hi), plot->yAxis->coordToPixel(built_.y_lo)));
                rest()->start(kRestMs);
                return last_image;
            }
            // Set before restart and rasterise, because device converts points by the rect and
            // ratio held here.
            built_ = now;
            try {
                raster_.reset(static_cast<int>(std::lround(rect.width() * ratio)),
                              static_cast<int>(std::lround(rect.height() * ratio)), base());
            } catch (const std::bad_alloc&) {
                // Without memory for the raster the tab shows no image. As valid_ is false, the
                // next draw tries again.
                valid_ = false;
                return {};
            }
            valid_ = true;
            restart();
            changed = true;
        }
        // rasterise stands first so that it is called even when changed is already true; the other
        // way round, a freshly reset raster would be left without points.
        changed = rasterise() || changed;
        const bool density = w_.density_shading();
        // Rendering goes over the whole image, so it is skipped when no point was added and the
        // shading is the same, as when only a label changed.
        if (changed || density != rendered_density_ || last_image.isNull()) {
            last_image = render(density);
            last_image.setDevicePixelRatio(ratio);
            rendered_density_ = density;
        }
        return last_image;
    }

    // The timer that replots once the axes have rested.
    QTimer* rest() {
        if (!rest_) {
            rest_ = new QTimer(plot);
            rest_->setSingleShot(true);
            QObject::connect(rest_, &QTimer::timeout, plot, [this] { plot->replot(QCustomPlot::rpQueuedReplot); });
        }
        return rest_;
    }

    void drop() override {
        // Forces a full build at the next draw, which starts from the first point then held.
        valid_ = false;
        last_image = QImage();
        raster_.reset(0, 0, 0);
    }

    void follow(bool tight) override {
        double x_lo, x_hi, y_lo, y_hi;
        if (!extents(&x_lo, &x_hi, &y_lo, &y_hi)) return;
        // Four per cent of room above and below the rates: -100 to 100 becomes -108 to 108. The
        // angle axis gets none, so that it can end exactly at the wrapped range.
        const double pad = (y_hi - y_lo) * 0.04;
        y_lo -= pad;
        y_hi += pad;
        // A new run is fitted tightly even while following, since the extremes of the run before
        // mean nothing for it. The same goes for the first call, when the axes still have the
        // plot's default ranges.
        if (!tight && followed_run_ == run() && followed_) {
            // Only growing: an image is built afresh only at a new extreme.
            const QCPRange x = plot->xAxis->range(), y = plot->yAxis->range();
            if (x_lo >= x.lower && x_hi <= x.upper && y_lo >= y.lower && y_hi <= y.upper) return;
            x_lo = std::min(x_lo, x.lower);
            x_hi = std::max(x_hi, x.upper);
            y_lo = std::min(y_lo, y.lower);
            y_hi = std::max(y_hi, y.upper);
        }
        set_range(plot->xAxis, x_lo, x_hi);
        set_range(plot->yAxis, y_lo, y_hi);
        followed_run_ = run();
        followed_ = true;
    }

protected:
    // The state of everything that decides where a point lands in the raster or which points go
    // in. A new influence of that kind must be added here, or the old image will be kept after it
    // changes.
    struct Built {
        QRect rect;
        double ratio;
        double x_lo, x_hi, y_lo, y_hi;
        int pendulum;
        WrapCentre centre;
        std::uint64_t run;
        bool hamilton;
        bool operator==(const Built&) const = default;
        bool same_but_axes(const Built& o) const {
            return rect == o.rect && ratio == o.ratio && pendulum == o.pendulum && centre == o.centre && run == o.run &&
                   hamilton == o.hamilton;
        }
    };
    QTimer* rest_ = nullptr;

    // The run of what is drawn, the number its points count from, and
    // whether the image must be built afresh though nothing it shows moved.
    virtual std::uint64_t run() const = 0;
    // The raster is given points by number; this is the number handed to its reset. The two tabs
    // differ: the phase portrait starts at the first sample held, the section at 0.
    virtual std::uint64_t base() const = 0;
    virtual bool stale() const = 0;
    // Starts rasterising from the first point held; rasterises what is new
    // (true when there was any).
    virtual void restart() = 0;
    // Must leave the tab's position behind the last point taken, so that the next call adds just
    // what came since. The raster has to be built for the present axes when it is called.
    virtual bool rasterise() = 0;
    virtual QImage render(bool density) const = 0;
    virtual bool extents(double* x_lo, double* x_hi, double* y_lo, double* y_hi) const = 0;

    // The colour a vector point gets: its pixel's shade in an image of rect
    // built for it (by density), or its own.
    DensityRaster raster_;
    // Means something only while valid_ is true.
    Built built_{};
    bool valid_ = false;
    bool rendered_density_ = false;
    // The largest value stands for no run yet.
    std::uint64_t followed_run_ = ~std::uint64_t{0};
    bool followed_ = false;
};

// The phase portrait: every sample held, each joined to the one before
// within a segment and a turn of the angle.
class PhaseTab : public DensityTab {
public:
    explicit PhaseTab(GraphWindow& window) : DensityTab(window, Plot::Phase) {
        QCustomPlot* p = nullptr;
        QHBoxLayout* row = begin_tab(&p);
        row->addWidget(new QLabel(QStringLiteral("Every sample since the last Reset, the newest darkest"), widget));
        row->addSpacing(12);
        add_density(row);
        end_row(row);
    }

    std::size_t points() const override { return history().size(); }

    // The sample as drawn: wrapped angle and rate, and its turn.
    struct Drawn {
        // x is the wrapped angle in degrees and turn the number of whole turns taken off it. Two
        // samples with different turns lie on opposite sides of the wrap, and a line between them
        // would cross the whole plot.
        double x, y, turn;
        bool finite;
    };
    Drawn at(const History::Entry& e, int n) const {
        // The state holds the n angles first and then the n rates, so for pendulum k they are
        // entries k and n + k: with n = 2, the second pendulum has entries 1 and 3. The index is
        // limited to n - 1 so that a choice of pendulum beyond the history's own count stays
        // within the state.
        const std::size_t k = static_cast<std::size_t>(std::min(pendulum(), n - 1));
        const double degrees = e.state[k] * kDegrees;
        const double rate = shown_rate(e.state[static_cast<std::size_t>(n) + k], history().hamilton());
        // An angle of 190 degrees in (-180, 180] has turn 1 and is drawn at -170.
        const double turn = static_cast<double>(wrap_turn(degrees, centre()));
        return {degrees - 360.0 * turn, rate, turn, std::isfinite(degrees) && std::isfinite(rate)};
    }

    std::vector<QPointF> sample_points() const {
        const History& h = history();
        std::vector<QPointF> out;
        for (std::size_t i = 0; i < h.size(); ++i) {
            const Drawn d = at(h.sample(i), h.dimension() / 2);
            out.emplace_back(d.x, d.y);
        }
        return out;
    }

    // Draws the curve as polylines, each of one shade. A line ends at a segment's start, at a
    // sample that isn't finite, at a change of turn and at a change of shade, so the file has far
    // fewer strokes than one for each pair of samples.
    void draw_vectors(QCPPainter* painter, const QRect& rect) override {
        const History& h = history();
        if (h.empty()) return;
        const bool density = w_.density_shading();
        QRectF target;
        // The picture itself isn't used: the call brings the raster up to date for this rect at
        // ratio 1, and the counts in it are read below to shade each point.
        if (density) image(rect, 1.0, true, &target);
        const int n = h.dimension() / 2;
        const std::uint64_t first = h.first_number(), held = h.size();
        QPolygonF line;
        int line_shade = -1;
        // A line of a single point draws nothing but is still cleared.
        const auto flush = [&] {
            if (line.size() >= 2) {
                painter->setPen(QPen(DensityRaster::shade(line_shade), 1.0));
                painter->drawPolyline(line);
            }
            line.clear();
        };
        Drawn prev{};
        for (std::uint64_t m = first; m < h.end_number(); ++m) {
            const History::Entry e = h.at(m);
            const Drawn d = at(e, n);
            if (!d.finite) {
                flush();
                prev = d;
                continue;
            }
            const QPointF q(plot->xAxis->coordToPixel(d.x), plot->yAxis->coordToPixel(d.y));
            // The shade by age: the oldest sample gets 0, and as m - first is at most held - 1,
            // the integer division stays below kShades.
            int s = static_cast<int>((m - first) * DensityRaster::kShades / held);
            if (density) {
                const QPointF pixel = device(d.x, d.y);
                const int px = static_cast<int>(std::floor(pixel.x())), py = static_cast<int>(std::floor(pixel.y()));
                // The count is raised to at least 1, because rounding can put a point in a pixel
                // next to the one its line lit. Points outside the raster get the lightest shade,
                // 0.
                s = px >= 0 && px < raster_.width() && py >= 0 && py < raster_.height()
                        ? DensityRaster::density_shade(std::max(raster_.count(px, py), 1u), raster_.most())
                        : 0;
            }
            const bool joined = m > first && prev.finite && !e.segment_start && d.turn == prev.turn;
            if (!joined) {
                flush();
            } else if (s != line_shade) {
                // Each shade starts where the one before ended.
                const QPointF last = line.isEmpty() ? q : line.back();
                flush();
                line << last;
            }
            line_shade = s;
            line << q;
            prev = d;
        }
        flush();
    }

protected:
    std::uint64_t run() const override { return history().run(); }
    std::uint64_t base() const override { return history().first_number(); }
    bool stale() const override {
        // Counts of samples that fell off are taken back by building afresh,
        // once a sixty-fourth of the points has gone.
        const History& h = history();
        // With 6400 samples held, the image is built afresh once more than 100 have fallen off
        // since its base. Shading by age doesn't need this, as render is given the first number
        // held and the size each time.
        return w_.density_shading() && h.first_number() > raster_.base() + std::max<std::uint64_t>(1, h.size() / 64);
    }
    void restart() override {
        done_ = history().first_number();
        // Clears finite as well, so the first sample after a rebuild is put down as a point and
        // not joined to a pixel position that belonged to other axes.
        prev_ = {};
    }
    // Goes on from done_, so a refresh costs what is new and not the whole history. done_ counts
    // samples by their number, not by their place in the history, and so stays right when old
    // samples fall off the front.
    bool rasterise() override {
        const History& h = history();
        if (h.empty()) return false;
        // Samples that came and fell off between two draws are passed over. The one before them is
        // forgotten too, or a line would be drawn across the samples missed.
        if (done_ < h.first_number()) {
            done_ = h.first_number();
            prev_ = {};
        }
        const bool any = done_ < h.end_number();
        const int n = h.dimension() / 2;
        for (; done_ < h.end_number(); ++done_) {
            const History::Entry e = h.at(done_);
            const Drawn d = at(e, n);
            if (!d.finite) {
                // Breaks the curve here: the next finite sample finds no predecessor to be joined
                // to.
                prev_.finite = false;
                continue;
            }
            const QPointF q = device(d.x, d.y);
            if (prev_.finite && !e.segment_start && d.turn == prev_.turn && done_ > h.first_number())
                raster_.line(prev_px_.x(), prev_px_.y(), q.x(), q.y(), done_);
            else
                raster_.point(q.x(), q.y(), done_);
            // Both are kept for the next sample, also across calls, so that a curve drawn in many
            // small steps is joined just as one drawn in a single pass.
            prev_ = d;
            prev_px_ = q;
        }
        return any;
    }
    QImage render(bool density) const override {
        const History& h = history();
        return raster_.render(density ? DensityRaster::Shading::Density : DensityRaster::Shading::Age, false,
                              h.first_number(), h.size(), Qt::black);
    }
    bool extents(double* x_lo, double* x_hi, double* y_lo, double* y_hi) const override {
        const History& h = history();
        if (h.empty()) return false;
        double lo, hi;
        h.extent(History::kAngle, h.first_number(), h.end_number(), &lo, &hi);
        // No finite angle gives an empty extent; returning false makes follow leave the axes
        // alone.
        if (!(lo <= hi)) return false;
        angle_extent(lo, hi, true, centre(), x_lo, x_hi);
        h.extent(History::kRate, h.first_number(), h.end_number(), &lo, &hi);
        if (!(lo <= hi)) return false;
        *y_lo = shown_rate(lo, h.hamilton());
        *y_hi = shown_rate(hi, h.hamilton());
        return true;
    }

public:
    void update_labels() override {
        const int k = pendulum() + 1;
        plot->xAxis->setLabel(angle_label(k, true, centre()));
        plot->yAxis->setLabel(rate_label(k, hamilton()));
    }
    QString file_stem() const override { return QStringLiteral("phase"); }

private:
    std::uint64_t done_ = 0;
    Drawn prev_{};
    QPointF prev_px_;
};

// The Poincaré section: the strobe points, each a disc.
class SectionTab : public DensityTab {
public:
    explicit SectionTab(GraphWindow& window) : DensityTab(window, Plot::Poincare) {
        QCustomPlot* p = nullptr;
        QHBoxLayout* row = begin_tab(&p);
        auto* label = new QLabel(QStringLiteral("Strobed by"), widget);
        drive_box = new QComboBox(widget);
        drive_box->addItems({QStringLiteral("x shaking"), QStringLiteral("y shaking"),
                             QStringLiteral("torque of the pendulum")});
        label->setBuddy(drive_box);
        row->addWidget(label);
        row->addWidget(drive_box);
        row->addSpacing(12);
        add_density(row);
        end_row(row);
        QObject::connect(drive_box, &QComboBox::activated, &w_,
                         [this](int i) { w_.set_drive(static_cast<GraphWindow::Drive>(i)); });
        // The new row pushes the axis rect down to row 1 and leaves row 0 free for the caption.
        // sync_frequency in the window writes its text.
        p->plotLayout()->insertRow(0);
        title = new QCPTextElement(p, QString(), QFont(w_.font().family(), 10));
        p->plotLayout()->addElement(0, 0, title);
    }

    QComboBox* drive_box = nullptr;
    QCPTextElement* title = nullptr;

    std::size_t points() const override { return history().strobes(); }

    // The strobe's state is laid out as a sample's is, the angles first and then the rates, with
    // the same limit on the pendulum's index.
    QPointF point_of(const History::StrobePoint& s) const {
        const History& h = history();
        const int n = h.dimension() / 2;
        const std::size_t k = static_cast<std::size_t>(std::min(pendulum(), n - 1));
        return {wrap_degrees(s.state[k] * kDegrees, centre()),
                shown_rate(s.state[static_cast<std::size_t>(n) + k], h.hamilton())};
    }

    std::vector<QPointF> sample_points() const {
        const History& h = history();
        std::vector<QPointF> out;
        for (std::size_t i = 0; i < h.strobes(); ++i) {
            const QPointF q = point_of(h.strobe(i));
            if (std::isfinite(q.x()) && std::isfinite(q.y())) out.push_back(q);
        }
        return out;
    }

    void draw_vectors(QCPPainter* painter, const QRect& rect) override {
        const History& h = history();
        const bool density = w_.density_shading();
        QRectF target;
        // Called for the counts it leaves in the raster; the image it returns is not drawn.
        if (density) image(rect, 1.0, true, &target);
        painter->setPen(Qt::NoPen);
        for (std::size_t i = 0; i < h.strobes(); ++i) {
            const QPointF q = point_of(h.strobe(i));
            if (!std::isfinite(q.x()) || !std::isfinite(q.y())) continue;
            // Without density shading each disc has the full colour, the last shade. A point
            // outside the raster keeps it as well.
            int s = DensityRaster::kShades - 1;
            if (density) {
                const QPointF pixel = device(q.x(), q.y());
                const int px = static_cast<int>(std::floor(pixel.x())), py = static_cast<int>(std::floor(pixel.y()));
                if (px >= 0 && px < raster_.width() && py >= 0 && py < raster_.height())
                    s = DensityRaster::density_shade(std::max(raster_.count(px, py), 1u), raster_.most());
            }
            painter->setBrush(DensityRaster::tint(kSectionColour, s));
            // A disc 4 across, as each point has always been drawn.
            painter->drawEllipse(QPointF(plot->xAxis->coordToPixel(q.x()), plot->yAxis->coordToPixel(q.y())), 2.0, 2.0);
        }
    }

    void drop() override {
        DensityTab::drop();
        // The cached extent goes too: the next call to extents reads the list from the start.
        extent_run_ = ~std::uint64_t{0};
    }

protected:
    std::uint64_t run() const override { return history().strobe_run(); }
    std::uint64_t base() const override { return 0; }
    bool stale() const override {
        const History& h = history();
        // The strobes are numbered by all those ever taken in the list, so taken less held is how
        // many have fallen off the front. Once more than a sixty-fourth of those held has gone
        // since the last build, the counts in the raster are too far out.
        const std::uint64_t taken = h.strobes_taken();
        return w_.density_shading() && taken - h.strobes() > fallen_at_build_ + std::max<std::uint64_t>(1, h.strobes() / 64);
    }
    void restart() override {
        const History& h = history();
        // Numbers start at the first point still held. This is also the mark from which stale
        // measures later losses.
        fallen_at_build_ = h.strobes_taken() - h.strobes();
        done_ = fallen_at_build_;
    }
    bool rasterise() override {
        const History& h = history();
        const std::uint64_t taken = h.strobes_taken();
        const std::uint64_t fallen = taken - h.strobes();
        // Points lost between two draws are skipped, since they can no longer be read. With 1200
        // taken and 1000 held, 200 have fallen, and point number 1150 is strobe 950 of the list.
        if (done_ < fallen) done_ = fallen;
        const bool any = done_ < taken;
        for (; done_ < taken; ++done_) {
            const QPointF q = point_of(h.strobe(static_cast<std::size_t>(done_ - fallen)));
            const QPointF d = device(q.x(), q.y());
            raster_.point(d.x(), d.y(), done_);
        }
        return any;
    }
    QImage render(bool density) const override {
        return raster_.render(density ? DensityRaster::Shading::Density : DensityRaster::Shading::Colour, true, 0, 0,
                              kSectionColour);
    }
    bool extents(double* x_lo, double* x_hi, double* y_lo, double* y_hi) const override {
        const History& h = history();
        // Kept as the points come; taken afresh for a new list, and once an
        // eighth of the points held has fallen off since.
        const std::uint64_t taken = h.strobes_taken(), fallen = taken - h.strobes();
        // Between rebuilds the extent may still include points that have fallen off, so it can be
        // too wide but not too narrow. With 800 points held it is taken afresh after more than 100
        // have gone. The pendulum, the centre and the formulation are in the key because each
        // changes the drawn coordinates.
        if (extent_run_ != h.strobe_run() || extent_key_ != ExtentKey{pendulum(), centre(), h.hamilton()} ||
            fallen > extent_fallen_ + std::max<std::uint64_t>(1, h.strobes() / 8)) {
            extent_run_ = h.strobe_run();
            extent_key_ = {pendulum(), centre(), h.hamilton()};
            extent_done_ = fallen;
            extent_fallen_ = fallen;
            lo_ = {kInf, kInf};
            hi_ = {-kInf, -kInf};
        }
        for (; extent_done_ < taken; ++extent_done_) {
            if (extent_done_ < fallen) continue;
            const QPointF q = point_of(h.strobe(static_cast<std::size_t>(extent_done_ - fallen)));
            if (!std::isfinite(q.x()) || !std::isfinite(q.y())) continue;
            lo_ = {std::min(lo_.x(), q.x()), std::min(lo_.y(), q.y())};
            hi_ = {std::max(hi_.x(), q.x()), std::max(hi_.y(), q.y())};
        }
        // The extent starts reversed, from +inf to -inf, and stays so when no finite point was
        // found; the axes are then left as they are.
        if (!(lo_.x() <= hi_.x())) return false;
        *x_lo = lo_.x();
        *x_hi = hi_.x();
        *y_lo = lo_.y();
        *y_hi = hi_.y();
        return true;
    }

public:
    void update_labels() override {
        const int k = pendulum() + 1;
        plot->xAxis->setLabel(angle_label(k, true, centre()));
        plot->yAxis->setLabel(rate_label(k, hamilton()));
        drive_box->setItemText(2, QStringLiteral("torque of pendulum %1").arg(k));
    }
    QString file_stem() const override { return QStringLiteral("poincare"); }

private:
    struct ExtentKey {
        int pendulum;
        WrapCentre centre;
        bool hamilton;
        bool operator==(const ExtentKey&) const = default;
    };
    std::uint64_t done_ = 0;
    std::uint64_t fallen_at_build_ = 0;
    // The extent's cache is mutable because extents is const; it affects how fast the answer comes
    // and not what follows from the list.
    mutable std::uint64_t extent_run_ = ~std::uint64_t{0};
    mutable ExtentKey extent_key_{-1, WrapCentre::Zero, false};
    mutable std::uint64_t extent_done_ = 0, extent_fallen_ = 0;
    mutable QPointF lo_, hi_;
};

// The twin's divergence: log10 of the distance on the left axis, the running
// exponent on the right, since the twin's last start.
class DivergenceTab : public GraphTab {
public:
    explicit DivergenceTab(GraphWindow& window) : GraphTab(window, Plot::Divergence) {
        QCustomPlot* p = nullptr;
        QHBoxLayout* row = begin_tab(&p);
        end_row(row);
        title = new QCPTextElement(p, QString(), QFont(p->font().family(), p->font().pointSize()));
        p->plotLayout()->insertRow(0);
        p->plotLayout()->addElement(0, 0, title);
        p->xAxis->setLabel(QStringLiteral("t (s)"));
        p->yAxis->setLabel(QStringLiteral("log₁₀ distance"));
        p->yAxis2->setVisible(true);
        p->yAxis2->setLabel(QStringLiteral("λ (1/s)"));
        distance = p->addGraph(p->xAxis, p->yAxis);
        distance->setPen(QPen(QColor(0, 90, 200), 1.0));
        lambda = p->addGraph(p->xAxis, p->yAxis2);
        lambda->setPen(QPen(QColor(200, 40, 40), 1.5));
        p->yAxis->setLabelColor(QColor(0, 90, 200));
        p->yAxis2->setLabelColor(QColor(200, 40, 40));
        p->axisRect()->setRangeDragAxes({p->xAxis}, {p->yAxis, p->yAxis2});
        p->axisRect()->setRangeZoomAxes({p->xAxis}, {p->yAxis, p->yAxis2});
    }

    QCPTextElement* title = nullptr;
    QCPGraph* distance = nullptr;
    QCPGraph* lambda = nullptr;

    std::uint64_t changes() const override {
        const Divergence* d = w_.source_.divergence();
        // The lowest bit tells a twin from none: with a twin the value is odd, 1 for a count of 0
        // and 7 for a count of 3, and without one it is 0. Starting or ending the twin is thus
        // seen as a change even if its own counter stands at 0.
        return d ? (d->changes() << 1) | 1 : 0;
    }
    void update() override {
        const Divergence* d = w_.source_.divergence();
        // The points are started afresh when the twin is gone, has a new run, or holds fewer
        // points than were drawn. drop also resets run_, so run_ must be set after it.
        if (!d || d->run() != run_ || d->size() < drawn_) drop();
        if (!d) return;
        run_ = d->run();
        // Adds just the points that came since the last update. drawn_ is both how many are
        // plotted and the next one to read.
        for (; drawn_ < d->size(); ++drawn_) {
            const Divergence::Point point = d->point(drawn_);
            distance->addData(point.t, point.log10_distance);
            lambda->addData(point.t, point.lambda);
        }
    }
    void follow(bool) override {
        if (distance->dataCount() == 0) return;
        bool found = false;
        // Each call sets found anew, so a curve without a usable value, such as an exponent not
        // yet known, leaves its own axis alone and doesn't hold up the others.
        const QCPRange t = distance->getKeyRange(found);
        if (found) set_range(plot->xAxis, t.lower, t.upper);
        const QCPRange d = distance->getValueRange(found);
        if (found) set_range(plot->yAxis, d.lower, d.upper);
        const QCPRange l = lambda->getValueRange(found);
        if (found) set_range(plot->yAxis2, l.lower, l.upper);
    }
    void drop() override {
        distance->data()->clear();
        lambda->data()->clear();
        drawn_ = 0;
        run_ = ~std::uint64_t{0};
    }
    void update_labels() override {
        const Divergence* d = w_.source_.divergence();
        QString caption;
        if (!d)
            caption = QStringLiteral("No twin: choose \u201cShow twin\u201d in the page's menu");
        else if (d->empty())
            caption = QStringLiteral("The twin starts with the page's next step");
        else {
            const Divergence::Point last = d->point(d->size() - 1);
            caption = std::isfinite(d->lambda())
                          ? QStringLiteral("λ = %1 per unit of time at t = %2").arg(d->lambda(), 0, 'g', 6).arg(last.t, 0, 'f', 2)
                          : QStringLiteral("λ not yet known at t = %1").arg(last.t, 0, 'f', 2);
            if (!d->running()) caption += QStringLiteral(" (the twin has stopped)");
        }
        // The caption is part of the plot's layout, so it is touched only when its words differ.
        if (title->text() != caption) title->setText(caption);
    }
    QString file_stem() const override { return QStringLiteral("divergence"); }

    std::vector<QPointF> points(bool of_lambda) const {
        std::vector<QPointF> out;
        const QCPGraph* g = of_lambda ? lambda : distance;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out.emplace_back(it->key, it->value);
        return out;
    }

private:
    std::size_t drawn_ = 0;
    std::uint64_t run_ = ~std::uint64_t{0};
};

// The modes' table: k, omega, the frequency and the period of each.
class ModesTable : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set(std::vector<double> omega) {
        // The reset tells the view that every row may have changed, the number of rows included.
        // It also clears the view's selection, which is why the chosen mode is kept in
        // ModesTab::chosen.
        beginResetModel();
        omega_ = std::move(omega);
        endResetModel();
    }
    const std::vector<double>& omega() const { return omega_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A table has no rows below a cell, so a valid parent gets 0, as Qt's models require.
        return parent.isValid() ? 0 : static_cast<int>(omega_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        const double w = omega_[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0: return index.row() + 1;
        case 1: return QString::number(w, 'g', 8);
        // From radians to turns: an angular frequency of 3.14159 rad/s is shown as about 0.5 Hz,
        // and the column after it as a period of about 2 s.
        case 2: return QString::number(w / 6.283185307179586, 'g', 8);
        default: return QString::number(6.283185307179586 / w, 'g', 8);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        const QString titles[] = {QStringLiteral("k"), QStringLiteral("ω (rad/s)"), QStringLiteral("frequency (Hz)"),
                                  QStringLiteral("period (s)")};
        return titles[section];
    }

private:
    std::vector<double> omega_;
};

// The normal modes: the table, the chosen mode's shape over the pendulums,
// the start in it, and the fixed step's stability near rest.
class ModesTab : public GraphTab {
public:
    explicit ModesTab(GraphWindow& window) : GraphTab(window, Plot::Modes) {
        // Lays itself out without begin_tab, as its plot stands beside a table. It still has to
        // set widget and plot itself, and plot before end_row, which connects to it.
        widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        auto* amplitude_label = new QLabel(QStringLiteral("Amplitude (°, the largest angle)"), widget);
        amplitude = new QLineEdit(QStringLiteral("5"), widget);
        amplitude->setMaximumWidth(90);
        amplitude_label->setBuddy(amplitude);
        start = new QPushButton(QStringLiteral("Start in this mode"), widget);
        row->addWidget(amplitude_label);
        row->addWidget(amplitude);
        row->addWidget(start);
        auto* middle = new QHBoxLayout;
        layout->addLayout(middle, 1);
        table_view = new QTableView(widget);
        // The view does not own the model: the table is a member of the tab.
        table_view->setModel(&table);
        table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_view->setSelectionMode(QAbstractItemView::SingleSelection);
        table_view->verticalHeader()->setVisible(false);
        table_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table_view->setMinimumWidth(330);
        middle->addWidget(table_view);
        plot = make_plot(widget);
        middle->addWidget(plot, 1);
        caption = new QLabel(widget);
        caption->setWordWrap(true);
        layout->addWidget(caption);
        stability = new QLabel(widget);
        stability->setWordWrap(true);
        layout->addWidget(stability);
        end_row(row);

        plot->xAxis->setLabel(QStringLiteral("pendulum"));
        plot->yAxis->setLabel(QStringLiteral("shape (largest entry 1)"));
        shape = plot->addGraph();
        shape->setPen(QPen(QColor(0, 90, 200), 1.5));
        shape->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));

        // Connected after setModel, because setting the model gives the view a new selection model
        // and a connection to the earlier one would hear nothing.
        QObject::connect(table_view->selectionModel(), &QItemSelectionModel::currentRowChanged, &w_,
                         [this](const QModelIndex& now) {
                             if (now.isValid()) choose(now.row());
                         });
        QObject::connect(start, &QPushButton::clicked, &w_, [this] { start_in_mode(); });
        QObject::connect(amplitude, &QLineEdit::returnPressed, &w_, [this] { start_in_mode(); });
    }

    QLineEdit* amplitude = nullptr;
    QPushButton* start = nullptr;
    QTableView* table_view = nullptr;
    QLabel* caption = nullptr;
    QLabel* stability = nullptr;
    ModesTable table;
    QCPGraph* shape = nullptr;
    int chosen = 0;

    std::uint64_t changes() const override {
        // Combines three sources into one value, so that a change of the parameters, of the kind
        // of integrator or of the chosen mode each makes refresh redo the labels. With 3 parameter
        // changes, a fixed step and 2 choices it is 393216 + 65536 + 2 = 458754.
        return (w_.source_.parameter_changes() << 17) + (std::uint64_t{w_.source_.fixed_step()} << 16) + choices_;
    }
    void update() override {
        const std::uint64_t key = w_.source_.parameter_changes();
        // The modes are found again only when the parameters changed. A new choice of mode or
        // integrator gets past refresh as well, but needs no more than new labels.
        if (key == found_for_) return;
        // Stored before the attempt, so that a system whose modes can't be found isn't tried again
        // at each refresh but once after the next change of parameters.
        found_for_ = key;
        error_.clear();
        try {
            modes_ = w_.source_.modes();
        } catch (const std::exception& e) {
            // Emptied so that modes of the previous parameters don't stay beside the message. A
            // size of 0 is what the rest of the tab takes for no modes: no shape, no stability
            // line and no start.
            modes_ = {};
            error_ = QString::fromUtf8(e.what());
        }
        table.set(modes_.frequencies());
        // The new system may have fewer pendulums and so fewer modes than the one chosen from.
        if (chosen >= modes_.size()) chosen = 0;
        draw_shape();
    }
    void follow(bool) override {
        if (shape->dataCount() == 0) return;
        // Half a unit of room at each side puts the first and last pendulum inside the frame: for
        // three modes, 0.5 to 3.5. The other axis is fixed, as the shapes are scaled to a largest
        // entry of 1.
        set_range(plot->xAxis, 0.5, modes_.size() + 0.5);
        set_range(plot->yAxis, -1.05, 1.05);
    }
    void drop() override {
        // Makes the next update find the modes again, even if the parameters are the same as
        // before the window was closed.
        found_for_ = ~std::uint64_t{0};
        modes_ = {};
        table.set({});
        shape->data()->clear();
    }
    void update_labels() override {
        if (!error_.isEmpty())
            caption->setText(error_);
        else if (modes_.size() == 0)
            caption->setText(QString());
        else
            caption->setText(QStringLiteral("Mode %1 of %2: ω = %3 rad/s, period %4 s, about the stable rest")
                                 .arg(chosen + 1)
                                 .arg(modes_.size())
                                 .arg(modes_.frequencies()[static_cast<std::size_t>(chosen)], 0, 'g', 8)
                                 .arg(6.283185307179586 / modes_.frequencies()[static_cast<std::size_t>(chosen)],
                                      0, 'g', 8));
        stability->setText(stability_text());
    }
    QString file_stem() const override { return QStringLiteral("mode"); }

    void choose(int k) {
        // Choosing the mode already chosen does nothing, so the table's signal and a direct call
        // may both arrive for one choice.
        if (k < 0 || k >= modes_.size() || k == chosen) return;
        chosen = k;
        // Moves changes, by which refresh sees the new choice; the drawing below doesn't wait for
        // that.
        ++choices_;
        draw_shape();
        update_labels();
        plot->replot(QCustomPlot::rpQueuedReplot);
    }

    // The fixed step against the fastest mode near rest.
    QString stability_text() const {
        if (modes_.size() == 0) return QString();
        const double w = modes_.highest_frequency();
        const double h = w_.source_.step();
        const double largest = rk4_largest_stable_step(w);
        // Checked before the warning, since the bound on the step concerns the fixed step only.
        // For a highest frequency of 20 rad/s and a step of 0.1, the product is 2, below 2√2 or
        // about 2.83, and the step could go up to 0.1414.
        if (!w_.source_.fixed_step())
            return QStringLiteral("An adaptive integrator is in use: it chooses its own substeps.");
        if (const QString warning = fixed_step_warning(h, w); !warning.isEmpty())
            return warning + QStringLiteral(": step × ω_max = %1 > 2√2").arg(std::fabs(h) * w, 0, 'g', 4);
        return QStringLiteral("The fixed step %1 is stable near rest: step × ω_max = %2 ≤ 2√2 (stable up to %3).")
            .arg(h, 0, 'g', 6)
            .arg(std::fabs(h) * w, 0, 'g', 4)
            .arg(largest, 0, 'g', 4);
    }

    void start_in_mode() {
        if (modes_.size() == 0) return;
        // The text is read and checked inside guarded, so an amplitude that can't be read and an
        // error of the page's own start are handled in the same way.
        guarded([&] {
            const double degrees = text_to_real(amplitude->text());
            // The negated comparison refuses NaN as well. The field is in degrees, and the source
            // is given radians.
            if (!(std::fabs(degrees) <= 180.0))
                throw msg::BasicError<std::range_error>(
                    msg::Message(msg::Id::NotInRange, {amplitude->text().toStdString(), "-180", "180"}));
            w_.source_.start_in_mode(chosen, degrees / kDegrees);
        });
    }

    std::vector<double> plotted() const {
        std::vector<double> out;
        for (auto it = shape->data()->constBegin(); it != shape->data()->constEnd(); ++it) out.push_back(it->value);
        return out;
    }

private:
    void draw_shape() {
        shape->data()->clear();
        if (modes_.size() == 0) return;
        const std::vector<double> v = modes_.shape(chosen);
        QVector<double> keys(static_cast<qsizetype>(v.size())), values(static_cast<qsizetype>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Pendulums are counted from 1 on the axis and from 0 in the shape.
            keys[static_cast<qsizetype>(i)] = static_cast<double>(i + 1);
            values[static_cast<qsizetype>(i)] = v[i];
        }
        shape->setData(keys, values, true);
        // Beyond 200 pendulums the circles would run into each other, so only the line is drawn.
        shape->setScatterStyle(QCPScatterStyle(v.size() <= 200 ? QCPScatterStyle::ssCircle : QCPScatterStyle::ssNone, 5));
    }

    NormalModes modes_;
    QString error_;
    std::uint64_t found_for_ = ~std::uint64_t{0};
    std::uint64_t choices_ = 0;
};

// --- the window --------------------------------------------------------------------

GraphWindow::GraphWindow(GraphSource& source, QWidget* parent) : QWidget(parent, Qt::Window), source_(source) {
    setWindowTitle(QStringLiteral("Graphs — %1").arg(source_.page_title()));
    // Closing hides the window and keeps the object, so the same one can be shown again with its
    // choices. closeEvent drops the built data instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(860, 640);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    pendulum_label_ = new QLabel(QStringLiteral("Pendulum"), this);
    pendulum_box_ = new QSpinBox(this);
    pendulum_box_->setMinimum(1);
    pendulum_label_->setBuddy(pendulum_box_);
    top->addWidget(pendulum_label_);
    top->addWidget(pendulum_box_);
    top->addSpacing(12);
    auto* centre_label = new QLabel(QStringLiteral("Wrapped angles in"), this);
    centre_box_ = new QComboBox(this);
    centre_box_->addItems({centre_range(WrapCentre::Zero), centre_range(WrapCentre::Half)});
    centre_label->setBuddy(centre_box_);
    top->addWidget(centre_label);
    top->addWidget(centre_box_);
    top->addStretch(1);
    layout->addLayout(top);

    tabs_ = new QTabWidget(this);
    // The tabs must be added in the order of Plot: plot_in_front casts the tab widget's index to
    // Plot, and show_plot does the reverse. The titles below follow the same order.
    tabs_of_.push_back(std::make_unique<TimeTab>(*this));
    tabs_of_.push_back(std::make_unique<PhaseTab>(*this));
    tabs_of_.push_back(std::make_unique<SectionTab>(*this));
    tabs_of_.push_back(std::make_unique<DivergenceTab>(*this));
    tabs_of_.push_back(std::make_unique<ModesTab>(*this));
    const QString titles[] = {QStringLiteral("Time"), QStringLiteral("Phase"), QStringLiteral("Poincaré"),
                              QStringLiteral("Divergence"), QStringLiteral("Modes")};
    for (std::size_t i = 0; i < tabs_of_.size(); ++i) tabs_->addTab(tabs_of_[i]->widget, titles[i]);
    layout->addWidget(tabs_, 1);

    connect(pendulum_box_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 == pendulum()) return;
        set_pendulum(value - 1);
    });
    connect(centre_box_, &QComboBox::activated, this,
            [this](int i) { set_wrap_centre(i == 1 ? WrapCentre::Half : WrapCentre::Zero); });
    // Connected after the tabs were added, because adding the first one already changes the
    // current tab, and refresh would run in a window half built. From here on, a tab brought to
    // the front catches up with what it missed while hidden.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { refresh(); });
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        if (keys.isEmpty()) continue;
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kRefreshInterval);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A refresh that grows costly is spaced out, so that the window never
        // takes more than a third of the time the page runs in.
        QElapsedTimer clock;
        clock.start();
        refresh();
        const qint64 spent = clock.elapsed();
        // A refresh of 100 ms is followed by a wait of 200 ms. The interval is worked out anew
        // each time, so it shrinks again when refreshes get cheaper; it stays between
        // kRefreshInterval and one second.
        timer_->setInterval(static_cast<int>(std::clamp<qint64>(2 * spent, kRefreshInterval, 1000)));
    });

    // Before the labels, which name the pendulum and its rate or momentum and so need the count
    // and the formulation read here.
    sync_pendulums();
    update_labels();
}

GraphWindow::~GraphWindow() = default;

// Called by the tabs' constructors, before the tab is in the window's list; hence the handlers
// take the plot's name and look the tab up when they run.
QWidget* GraphWindow::plot_buttons(Plot which, QCustomPlot* p) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fit_button = new QPushButton(QStringLiteral("Fit"), box);
    auto* save_button = new QPushButton(QStringLiteral("Save..."), box);
    row->addWidget(fit_button);
    row->addWidget(save_button);
    connect(fit_button, &QPushButton::clicked, this, [this, which] { fit(which); });
    connect(save_button, &QPushButton::clicked, this, [this, which] { save_with_dialog(which); });
    // The user's zoom or drag stops the plot following the data.
    connect(p, &QCustomPlot::mousePress, this, [this, which] { following_[index(which)] = false; });
    connect(p, &QCustomPlot::mouseWheel, this, [this, which] { following_[index(which)] = false; });
    connect(p, &QCustomPlot::afterReplot, this, [this] { ++replots_; });
    return box;
}

// --- choices ------------------------------------------------------------------

int GraphWindow::pendulum() const {
    // A negative pendulum_ stands for the last one, whatever their number: with three pendulums
    // both -1 and 5 give 2. With none known yet the answer is 0, so it can be used as an index.
    if (pendulums_ <= 0) return 0;
    return pendulum_ < 0 ? pendulums_ - 1 : std::min(pendulum_, pendulums_ - 1);
}

void GraphWindow::set_pendulum(int p) {
    if (p < 0 || p >= std::max(pendulums_, 1)) return;
    pendulum_ = p;
    {
        // Blocked because the box reports every change of value, also one made here, and would
        // call this method again.
        const QSignalBlocker block(pendulum_box_);
        pendulum_box_->setValue(p + 1);
    }
    source_.history().watch(pendulum_);
    // The pendulum appears in several tabs, so all are marked, and those behind are redone when
    // they come to the front.
    invalidate();
    update_labels();
    refresh();
}

GraphWindow::Drive GraphWindow::drive() const {
    return static_cast<Drive>(static_cast<const SectionTab&>(tab(Plot::Poincare)).drive_box->currentIndex());
}

void GraphWindow::set_drive(Drive d) {
    // Setting the index from here does not emit activated, the signal the tab listens to, so this
    // does not call itself. The box's entries must be in the order of Drive.
    static_cast<SectionTab&>(tab(Plot::Poincare)).drive_box->setCurrentIndex(static_cast<int>(d));
    seen_[index(Plot::Poincare)] = kStale;
    refresh();
}

double GraphWindow::section_frequency() const {
    double f = 0.0;
    switch (drive()) {
    case Drive::XShaking: f = source_.x_frequency(); break;
    case Drive::YShaking: f = source_.y_frequency(); break;
    case Drive::Torque: f = source_.torque_frequency(pendulum()); break;
    }
    // Zero means no strobing. NaN and infinity are turned into it as well; a NaN let through would
    // differ from itself in sync_frequency and be set anew at each refresh.
    return std::isfinite(f) && f > 0.0 ? f : 0.0;
}

QString GraphWindow::section_caption() const { return static_cast<const SectionTab&>(tab(Plot::Poincare)).title->text(); }

bool GraphWindow::wrapped() const { return static_cast<const TimeTab&>(tab(Plot::Time)).wrapped_box->isChecked(); }

void GraphWindow::set_wrapped(bool on) {
    QCheckBox* box = static_cast<TimeTab&>(tab(Plot::Time)).wrapped_box;
    // When the user clicked the box it already has the new state; when the program calls, the box
    // is brought into line without a signal back to this method.
    if (box->isChecked() != on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    seen_[index(Plot::Time)] = kStale;
    update_labels();
    refresh();
}

WrapCentre GraphWindow::wrap_centre() const {
    return centre_box_->currentIndex() == 1 ? WrapCentre::Half : WrapCentre::Zero;
}

void GraphWindow::set_wrap_centre(WrapCentre centre) {
    centre_box_->setCurrentIndex(centre == WrapCentre::Half ? 1 : 0);
    // The centre does not move the history's change counter, so the tabs have to be marked by
    // hand.
    invalidate();
    for (auto& t : tabs_of_) t->follow(true);  // the angles moved
    update_labels();
    refresh();
}

bool GraphWindow::density_shading() const {
    return static_cast<const PhaseTab&>(tab(Plot::Phase)).density_box->isChecked();
}

void GraphWindow::set_density_shading(bool on) {
    // Both boxes are kept alike, which is why density_shading can read just the one of the phase
    // portrait.
    for (Plot p : {Plot::Phase, Plot::Poincare}) {
        QCheckBox* box = static_cast<DensityTab&>(tab(p)).density_box;
        if (box->isChecked() != on) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
        seen_[index(p)] = kStale;
    }
    refresh();
}

bool GraphWindow::curve_shown(Curve c) const {
    return static_cast<const TimeTab&>(tab(Plot::Time)).graphs[index(c)]->visible();
}

void GraphWindow::show_curve(Curve c, bool shown) {
    TimeTab& t = static_cast<TimeTab&>(tab(Plot::Time));
    QCheckBox* box = t.boxes[index(c)];
    if (box->isChecked() != shown) {
        const QSignalBlocker block(box);
        box->setChecked(shown);
    }
    QCPGraph* g = t.graphs[index(c)];
    // The graph's own visibility is the record of the choice: curve_shown reads it, follow skips
    // hidden curves, and the labels of their axes go blank.
    g->setVisible(shown);
    g->valueAxis()->setTickLabels(shown);
    update_labels();
    seen_[index(Plot::Time)] = kStale;  // replot, and rescale while following
    refresh();
}

void GraphWindow::show_plot(Plot p) { tabs_->setCurrentIndex(static_cast<int>(index(p))); }

GraphWindow::Plot GraphWindow::plot_in_front() const { return static_cast<Plot>(tabs_->currentIndex()); }

QCustomPlot* GraphWindow::plot(Plot p) const { return tab(p).plot; }

QCPGraph* GraphWindow::time_graph(Curve c) const { return static_cast<const TimeTab&>(tab(Plot::Time)).graphs[index(c)]; }

std::vector<QPointF> GraphWindow::phase_points() const {
    return static_cast<const PhaseTab&>(tab(Plot::Phase)).sample_points();
}

std::vector<QPointF> GraphWindow::section_points() const {
    return static_cast<const SectionTab&>(tab(Plot::Poincare)).sample_points();
}

QImage GraphWindow::density_image(Plot p) const {
    if (p == Plot::Time) return {};
    return static_cast<const DensityTab&>(tab(p)).last_image;
}

std::vector<QPointF> GraphWindow::divergence_points(bool lambda) const {
    return static_cast<const DivergenceTab&>(tab(Plot::Divergence)).points(lambda);
}

QString GraphWindow::divergence_caption() const {
    return static_cast<const DivergenceTab&>(tab(Plot::Divergence)).title->text();
}

std::vector<double> GraphWindow::listed_frequencies() const {
    return static_cast<const ModesTab&>(tab(Plot::Modes)).table.omega();
}

int GraphWindow::chosen_mode() const { return static_cast<const ModesTab&>(tab(Plot::Modes)).chosen; }

void GraphWindow::choose_mode(int k) {
    ModesTab& t = static_cast<ModesTab&>(tab(Plot::Modes));
    // Selecting the row normally reaches choose through the table's signal. The direct call covers
    // the case where the current row doesn't change, and returns at once where the signal has
    // already done the work.
    t.table_view->selectRow(k);
    t.choose(k);
}

std::vector<double> GraphWindow::plotted_shape() const {
    return static_cast<const ModesTab&>(tab(Plot::Modes)).plotted();
}

QString GraphWindow::modes_caption() const { return static_cast<const ModesTab&>(tab(Plot::Modes)).caption->text(); }

QString GraphWindow::stability_line() const {
    return static_cast<const ModesTab&>(tab(Plot::Modes)).stability->text();
}

void GraphWindow::set_mode_amplitude(const QString& degrees) {
    static_cast<ModesTab&>(tab(Plot::Modes)).amplitude->setText(degrees);
}

void GraphWindow::start_in_chosen_mode() { static_cast<ModesTab&>(tab(Plot::Modes)).start_in_mode(); }

void GraphWindow::set_plain_drawing(bool plain) {
    static_cast<TimeTab&>(tab(Plot::Time)).plain = plain;
    // Clears the cached points too, so that the next draw makes all four curves again by the
    // method now chosen.
    static_cast<TimeTab&>(tab(Plot::Time)).drawn.fill(std::nullopt);
    seen_[index(Plot::Time)] = kStale;
}

// --- keeping up with the page -------------------------------------------------

void GraphWindow::sync_pendulums() {
    const int n = std::max(source_.pendulums(), 1);
    History& h = source_.history();
    const bool hamilton = h.hamilton();
    // Called at every refresh, so the work is done only when the number of pendulums or the
    // formulation has changed.
    if (n != pendulums_ || hamilton != hamilton_shown_) {
        const int before = pendulum();
        pendulums_ = n;
        hamilton_shown_ = hamilton;
        if (pendulum_ >= n) pendulum_ = -1;  // gone: back to the last
        {
            // Blocked because lowering the maximum can change the value by itself, which would
            // look like a choice by the user.
            const QSignalBlocker block(pendulum_box_);
            pendulum_box_->setMaximum(n);
            pendulum_box_->setValue(pendulum() + 1);
        }
        // The choice is offered wherever there is one to make.
        const bool choice = source_.has_selector() || n > 1;
        pendulum_label_->setVisible(choice);
        pendulum_box_->setVisible(choice);
        if (pendulum() != before) invalidate();
        update_labels();
    }
    // The stored choice is passed on as it is, so a negative one, meaning the last pendulum, stays
    // so and follows a change in their number. It is repeated each time because the page may have
    // changed its history since.
    h.watch(pendulum_);
}

void GraphWindow::sync_frequency() {
    const double f = section_frequency();
    History& h = source_.history();
    // The frequency is set when it differs and not at every refresh. The section is then marked,
    // as its points belong to the old frequency.
    if (h.strobe_frequency() != f) {
        h.set_strobe_frequency(f);
        seen_[index(Plot::Poincare)] = kStale;
    }
    QString caption;
    if (f > 0.0) {
        caption = QStringLiteral("Strobed at t = k / f, f = %1 Hz (every %2 s)").arg(f).arg(1.0 / f);
    } else {
        const QString drives[] = {QStringLiteral("x shaking"), QStringLiteral("y shaking"),
                                  QStringLiteral("pendulum %1's torque").arg(pendulum() + 1)};
        caption = QStringLiteral("No section: the %1 has no frequency (0 Hz)").arg(drives[static_cast<int>(drive())]);
    }
    QCPTextElement* title = static_cast<SectionTab&>(tab(Plot::Poincare)).title;
    if (title->text() != caption) {
        // The caption is drawn inside the plot, so the plot needs a replot even when no point has
        // changed. For f = 0.5 it reads every 2 s.
        title->setText(caption);
        seen_[index(Plot::Poincare)] = kStale;
    }
}

void GraphWindow::update_labels() {
    for (auto& t : tabs_of_) t->update_labels();
}

void GraphWindow::invalidate() { seen_.fill(kStale); }

// The one way by which new data reaches the screen, called by the timer, by a change of tab and by
// the setters. The choices are synchronised first, because that may mark the front tab as stale;
// only the front tab is brought up to date, and the others wait for their turn in front.
void GraphWindow::refresh() {
    sync_pendulums();
    sync_frequency();
    const Plot front = plot_in_front();
    if (seen_[index(front)] == tab(front).changes()) return;
    seen_[index(front)] = tab(front).changes();
    // Before the labels and the axes, which are made from what the tab holds: the divergence's
    // caption and ranges and the modes' captions would otherwise be one refresh behind.
    tab(front).update();
    update_labels();
    if (following_[index(front)]) follow(front);
    // Drawn now into the plot's buffers; the screen copies them on its next
    // paint.
    plot(front)->replot(QCustomPlot::rpRefreshHint);
}

void GraphWindow::follow(Plot p) { tab(p).follow(false); }

void GraphWindow::fit(Plot p) {
    // Takes up following again after a zoom or drag has ended it. The tab is fitted tightly,
    // whereas refresh lets the density tabs' axes only grow.
    following_[index(p)] = true;
    sync_pendulums();
    update_labels();
    tab(p).update();
    tab(p).follow(true);
    // Marked as seen so that the next refresh doesn't do the same work again when nothing has
    // changed.
    seen_[index(p)] = tab(p).changes();
    plot(p)->replot(QCustomPlot::rpQueuedReplot);
}

// --- showing, closing, saving -------------------------------------------------

void GraphWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: nothing was dropped
    // closeEvent emptied the tabs, so each has to be filled again even if the history's counter
    // hasn't moved. The timer starts after the first refresh, so the window opens with a full
    // picture.
    invalidate();
    refresh();
    timer_->start();
}

void GraphWindow::hideEvent(QHideEvent* event) {
    // Hidden by the program (closed included), not minimised: nothing to
    // show, nothing to read. The source is not touched here: a window
    // destroyed with its page is hidden after the page's history is gone.
    if (!event->spontaneous()) timer_->stop();
    QWidget::hideEvent(event);
}

void GraphWindow::closeEvent(QCloseEvent* event) {
    timer_->stop();
    // Gives back what was built from the history while the window is shut; showEvent makes it
    // anew. The strobe frequency is set to 0 further down, and sync_frequency sets it again at the
    // next refresh.
    for (auto& t : tabs_of_) t->drop();
    invalidate();
    source_.history().set_strobe_frequency(0.0);
    QWidget::closeEvent(event);
}

bool GraphWindow::save(Plot p, const QString& path, QString* error) {
    QCustomPlot* cp = plot(p);
    sync_pendulums();
    sync_frequency();
    // Any plot can be saved, also one behind the others that has missed refreshes. seen_ is left
    // as it was, so the window's own picture still catches up later.
    if (seen_[index(p)] != tab(p).changes()) {
        tab(p).update();
        update_labels();
        if (following_[index(p)]) follow(p);
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        *error = QString::fromStdString(msg::render(msg::Message(msg::Id::NotAPictureFile, {path.toStdString()})));
        return false;
    }
    const QSize size = cp->isVisible() && cp->width() > 0 && cp->height() > 0 ? cp->size() : kUnshownSize;
    // A file gets images made for it, however many points they cost.
    saving_ = true;
    // Clears the flag on every way out, the early returns and an exception included. While it is
    // set, DensityTab::image builds for exactly the axes asked for.
    const struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{saving_};
    // Writes to a temporary file that takes the target's place at commit, so a failed save leaves
    // an earlier picture of that name as it was.
    QSaveFile file(path);
    const QString unwritable =
        QString::fromStdString(msg::render(msg::Message(msg::Id::CannotWrite, {path.toStdString()})));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = unwritable;
        return false;
    }
    bool drawn = true;
    if (suffix == QLatin1String("png")) {
        drawn = cp->toPixmap(size.width(), size.height()).save(&file, "PNG");
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(windowTitle());
        QCPPainter painter;
        drawn = painter.begin(&generator);
        if (drawn) {
            // Vectorized makes DecimatedGraph draw polylines and DensityPlot draw points where
            // they are few enough. NoCaching, set next, is what DensityPlot reads as a wish for an
            // exact image.
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            cp->toPainter(&painter, size.width(), size.height());
            drawn = painter.end();
        }
    } else {
        QPdfWriter writer(&file);
        writer.setTitle(windowTitle());
        writer.setCreator(QStringLiteral("Ondivar"));
        // At 72 dots to the inch one unit of the painter is one point, so a page of size points
        // holds the plot at the same numbers as its pixels: 800 by 600 gives a page of 800 by 600
        // points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QCPPainter painter;
        drawn = painter.begin(&writer);
        if (drawn) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            cp->toPainter(&painter, size.width(), size.height());
            drawn = painter.end();
        }
    }
    // The file is committed only when the drawing went well, painter.end included, since part of a
    // PDF is written there.
    if (!drawn || !file.commit()) {
        file.cancelWriting();
        *error = unwritable;
        return false;
    }
    return true;
}

void GraphWindow::save_with_dialog(Plot p) {
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG image (*.svg)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    QString filter = png;
    const QString folder = last_folder_.isEmpty() ? QDir::homePath() : last_folder_;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save graph"), QDir(folder).filePath(QStringLiteral("graph-%1.png").arg(tab(p).file_stem())),
        png + QStringLiteral(";;") + svg + QStringLiteral(";;") + pdf, &filter);
    if (path.isEmpty()) return;
    // A name without a suffix gets that of the chosen filter: graph with the SVG filter becomes
    // graph.svg. A suffix typed by the user decides by itself, whatever the filter, and save
    // refuses one it doesn't know.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == svg ? QStringLiteral(".svg") : filter == pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    // Remembered before saving, so that the next dialog opens in this folder even if the save
    // fails.
    last_folder_ = QFileInfo(path).absolutePath();
    QString error;
    if (!save(p, path, &error)) source_.report_error(error);
}

}  // namespace views
