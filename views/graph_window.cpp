// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/graph_window.h"

#include "messages/messages.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace views {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegrees = 57.29577951308232;  // 180 / pi
constexpr QSize kUnshownSize(800, 600);

int index(GraphWindow::Plot plot) { return static_cast<int>(plot); }
int index(GraphWindow::Curve curve) { return static_cast<int>(curve); }

// An angle in degrees wrapped to (-180, 180].
double wrap_degrees(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// The rate of the state entry as drawn: deg/s for an angular velocity, the
// momentum as it stands.
double shown_rate(double value, bool hamilton) { return hamilton ? value : value * kDegrees; }

QString rate_label(int k, bool hamilton) {
    return hamilton ? QStringLiteral("p%1 (kg·m²/s)").arg(k) : QStringLiteral("ω%1 (deg/s)").arg(k);
}

QString angle_label(int k, bool wrapped) {
    return wrapped ? QStringLiteral("θ%1 (deg, wrapped)").arg(k) : QStringLiteral("θ%1 (deg)").arg(k);
}

// The plot's interactions and looks, alike in the three tabs.
QCustomPlot* make_plot(QWidget* parent) {
    auto* plot = new QCustomPlot(parent);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMinimumSize(320, 240);
    return plot;
}

// A light-to-dark grey for shade s of n (n - 1 the newest: black).
QColor shade(int s, int n) {
    const int grey = n > 1 ? 200 - 200 * s / (n - 1) : 0;
    return QColor(grey, grey, grey);
}

}  // namespace

GraphWindow::GraphWindow(GraphSource& source, QWidget* parent) : QWidget(parent, Qt::Window), source_(source) {
    setWindowTitle(QStringLiteral("Graphs — %1").arg(source_.page_title()));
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
    top->addStretch(1);
    layout->addLayout(top);

    tabs_ = new QTabWidget(this);
    tabs_->addTab(make_time_tab(), QStringLiteral("Time"));
    tabs_->addTab(make_phase_tab(), QStringLiteral("Phase"));
    tabs_->addTab(make_section_tab(), QStringLiteral("Poincaré"));
    layout->addWidget(tabs_, 1);

    connect(pendulum_box_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 == pendulum()) return;
        set_pendulum(value - 1);
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { refresh(); });

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kRefreshInterval);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A refresh that grows costly (a full history of many points) is
        // spaced out, so that the window never takes more than a third of
        // the time the page runs in.
        QElapsedTimer clock;
        clock.start();
        refresh();
        const qint64 spent = clock.elapsed();
        timer_->setInterval(static_cast<int>(std::clamp<qint64>(2 * spent, kRefreshInterval, 1000)));
    });

    sync_pendulums();
    update_labels();
}

GraphWindow::~GraphWindow() = default;

QWidget* GraphWindow::plot_buttons(Plot which) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fit_button = new QPushButton(QStringLiteral("Fit"), box);
    auto* save_button = new QPushButton(QStringLiteral("Save..."), box);
    row->addWidget(fit_button);
    row->addWidget(save_button);
    connect(fit_button, &QPushButton::clicked, this, [this, which] { fit(which); });
    connect(save_button, &QPushButton::clicked, this, [this, which] { save_with_dialog(which); });
    QCustomPlot* p = plot(which);
    // The user's zoom or drag stops the plot following the data.
    connect(p, &QCustomPlot::mousePress, this, [this, which] { following_[index(which)] = false; });
    connect(p, &QCustomPlot::mouseWheel, this, [this, which] { following_[index(which)] = false; });
    connect(p, &QCustomPlot::afterReplot, this, [this] { ++replots_; });
    return box;
}

QWidget* GraphWindow::make_time_tab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    wrapped_box_ = new QCheckBox(QStringLiteral("Wrapped angle"), tab);
    row->addWidget(wrapped_box_);
    row->addSpacing(12);
    const QString names[] = {QStringLiteral("Angle"), QStringLiteral("Rate"), QStringLiteral("Energy"),
                             QStringLiteral("ΔE/|E0|")};
    for (int c = 0; c < 4; ++c) {
        curve_boxes_[static_cast<std::size_t>(c)] = new QCheckBox(names[c], tab);
        curve_boxes_[static_cast<std::size_t>(c)]->setChecked(true);
        row->addWidget(curve_boxes_[static_cast<std::size_t>(c)]);
        connect(curve_boxes_[static_cast<std::size_t>(c)], &QCheckBox::toggled, this,
                [this, c](bool on) { show_curve(static_cast<Curve>(c), on); });
    }
    connect(wrapped_box_, &QCheckBox::toggled, this, [this](bool on) { set_wrapped(on); });
    row->addStretch(1);
    time_plot_ = make_plot(tab);
    row->addWidget(plot_buttons(Plot::Time));
    layout->addLayout(row);
    layout->addWidget(time_plot_, 1);

    // Two panels over one time axis: the motion above, the energy below.
    QCPAxisRect* upper = time_plot_->axisRect();
    auto* lower = new QCPAxisRect(time_plot_);
    time_plot_->plotLayout()->addElement(1, 0, lower);
    auto* group = new QCPMarginGroup(time_plot_);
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
    connect(upper_t, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), lower_t,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(lower_t, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), upper_t,
            qOverload<const QCPRange&>(&QCPAxis::setRange));

    const QColor colours[] = {QColor(0, 90, 200), QColor(200, 40, 40), QColor(0, 130, 60), QColor(230, 120, 0)};
    QCPAxisRect* rects[] = {upper, upper, lower, lower};
    const QCPAxis::AxisType sides[] = {QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atLeft, QCPAxis::atRight};
    for (int c = 0; c < 4; ++c) {
        QCPGraph* g = time_plot_->addGraph(rects[c]->axis(QCPAxis::atBottom), rects[c]->axis(sides[c]));
        g->setPen(QPen(colours[c], 1.0));
        g->setAdaptiveSampling(true);
        g->setAntialiased(false);
        rects[c]->axis(sides[c])->setLabelColor(colours[c]);
        time_graphs_[static_cast<std::size_t>(c)] = g;
    }
    {
        // Within a segment E and its relative change are the same curve on
        // their own axes: the change is dashed so that E shows through.
        QPen dashed = time_graphs_[index(Curve::EnergyChange)]->pen();
        dashed.setStyle(Qt::DashLine);
        time_graphs_[index(Curve::EnergyChange)]->setPen(dashed);
    }
    // Each panel has its own legend; the plot's own one is the upper's.
    auto* lower_legend = new QCPLegend;
    lower->insetLayout()->addElement(lower_legend, Qt::AlignTop | Qt::AlignRight);
    lower_legend->setLayer(QStringLiteral("legend"));
    time_plot_->legend->setVisible(true);
    for (int c = 2; c < 4; ++c) {
        time_graphs_[static_cast<std::size_t>(c)]->removeFromLegend(time_plot_->legend);
        time_graphs_[static_cast<std::size_t>(c)]->addToLegend(lower_legend);
    }
    for (QCPLegend* legend : {time_plot_->legend, lower_legend}) legend->setBrush(QColor(255, 255, 255, 220));
    time_graphs_[index(Curve::Energy)]->setName(QStringLiteral("E"));
    time_graphs_[index(Curve::EnergyChange)]->setName(QStringLiteral("ΔE/|E0|"));
    lower->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("E (J)"));
    lower->axis(QCPAxis::atRight)->setLabel(QStringLiteral("ΔE/|E0|  (E0: start of segment)"));
    return tab;
}

QWidget* GraphWindow::make_phase_tab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(
        QStringLiteral("The last %1 samples, the newest darkest").arg(QLocale::c().toString(qulonglong{kPhasePoints})),
        tab));
    row->addStretch(1);
    phase_plot_ = make_plot(tab);
    row->addWidget(plot_buttons(Plot::Phase));
    layout->addLayout(row);
    layout->addWidget(phase_plot_, 1);
    for (int s = 0; s < kPhaseShades; ++s) {
        auto* curve = new QCPCurve(phase_plot_->xAxis, phase_plot_->yAxis);
        curve->setPen(QPen(shade(s, kPhaseShades), 1.0));
        phase_curves_.push_back(curve);
    }
    return tab;
}

QWidget* GraphWindow::make_section_tab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Strobed by"), tab);
    drive_box_ = new QComboBox(tab);
    drive_box_->addItems({QStringLiteral("x shaking"), QStringLiteral("y shaking"),
                          QStringLiteral("torque of the pendulum")});
    label->setBuddy(drive_box_);
    row->addWidget(label);
    row->addWidget(drive_box_);
    row->addStretch(1);
    section_plot_ = make_plot(tab);
    row->addWidget(plot_buttons(Plot::Poincare));
    layout->addLayout(row);
    layout->addWidget(section_plot_, 1);
    connect(drive_box_, &QComboBox::activated, this, [this](int i) { set_drive(static_cast<Drive>(i)); });

    section_plot_->plotLayout()->insertRow(0);
    section_title_ = new QCPTextElement(section_plot_, QString(), QFont(font().family(), 10));
    section_plot_->plotLayout()->addElement(0, 0, section_title_);
    section_graph_ = section_plot_->addGraph();
    section_graph_->setLineStyle(QCPGraph::lsNone);
    // Each point a small disc drawn once and copied: the plot may hold 10^5.
    QPixmap disc(5, 5);
    disc.fill(Qt::transparent);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 60, 160));
        painter.drawEllipse(QRectF(0.5, 0.5, 4.0, 4.0));
    }
    section_graph_->setScatterStyle(QCPScatterStyle(disc));
    section_graph_->setAdaptiveSampling(true);
    section_graph_->setAntialiasedScatters(false);
    return tab;
}

// --- choices ------------------------------------------------------------------

int GraphWindow::pendulum() const {
    if (pendulums_ <= 0) return 0;
    return pendulum_ < 0 ? pendulums_ - 1 : std::min(pendulum_, pendulums_ - 1);
}

void GraphWindow::set_pendulum(int p) {
    if (p < 0 || p >= std::max(pendulums_, 1)) return;
    pendulum_ = p;
    {
        const QSignalBlocker block(pendulum_box_);
        pendulum_box_->setValue(p + 1);
    }
    invalidate();
    update_labels();
    refresh();
}

GraphWindow::Drive GraphWindow::drive() const { return static_cast<Drive>(drive_box_->currentIndex()); }

void GraphWindow::set_drive(Drive d) {
    drive_box_->setCurrentIndex(static_cast<int>(d));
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
    return std::isfinite(f) && f > 0.0 ? f : 0.0;
}

QString GraphWindow::section_caption() const { return section_title_->text(); }

bool GraphWindow::wrapped() const { return wrapped_box_->isChecked(); }

void GraphWindow::set_wrapped(bool on) {
    if (wrapped_box_->isChecked() != on) {
        const QSignalBlocker block(wrapped_box_);
        wrapped_box_->setChecked(on);
    }
    seen_[index(Plot::Time)] = kStale;
    time_run_ = kStale;
    update_labels();
    refresh();
}

bool GraphWindow::curve_shown(Curve c) const { return time_graphs_[static_cast<std::size_t>(index(c))]->visible(); }

void GraphWindow::show_curve(Curve c, bool shown) {
    QCheckBox* box = curve_boxes_[static_cast<std::size_t>(index(c))];
    if (box->isChecked() != shown) {
        const QSignalBlocker block(box);
        box->setChecked(shown);
    }
    QCPGraph* g = time_graphs_[static_cast<std::size_t>(index(c))];
    g->setVisible(shown);
    g->valueAxis()->setTickLabels(shown);
    update_labels();
    seen_[index(Plot::Time)] = kStale;  // replot, and rescale while following
    refresh();
}

void GraphWindow::show_plot(Plot p) { tabs_->setCurrentIndex(index(p)); }

GraphWindow::Plot GraphWindow::plot_in_front() const { return static_cast<Plot>(tabs_->currentIndex()); }

QCustomPlot* GraphWindow::plot(Plot p) const {
    switch (p) {
    case Plot::Time: return time_plot_;
    case Plot::Phase: return phase_plot_;
    case Plot::Poincare: return section_plot_;
    }
    return nullptr;
}

QCPGraph* GraphWindow::time_graph(Curve c) const { return time_graphs_[static_cast<std::size_t>(index(c))]; }

// --- keeping up with the page -------------------------------------------------

void GraphWindow::sync_pendulums() {
    const int n = std::max(source_.pendulums(), 1);
    const bool hamilton = source_.history().hamilton();
    if (n == pendulums_ && hamilton == hamilton_shown_) return;
    const int before = pendulum();
    pendulums_ = n;
    hamilton_shown_ = hamilton;
    if (pendulum_ >= n) pendulum_ = -1;  // gone: back to the last
    {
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

void GraphWindow::sync_frequency() {
    const double f = section_frequency();
    History& h = source_.history();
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
    if (section_title_->text() != caption) {
        section_title_->setText(caption);
        seen_[index(Plot::Poincare)] = kStale;
    }
}

void GraphWindow::update_labels() {
    const int k = pendulum() + 1;
    const bool hamilton = hamilton_shown_;
    QCPGraph* angle = time_graphs_[index(Curve::Angle)];
    QCPGraph* rate = time_graphs_[index(Curve::Rate)];
    angle->setName(angle_label(k, wrapped()));
    rate->setName(rate_label(k, hamilton));
    angle->valueAxis()->setLabel(curve_shown(Curve::Angle) ? angle_label(k, wrapped()) : QString());
    rate->valueAxis()->setLabel(curve_shown(Curve::Rate) ? rate_label(k, hamilton) : QString());
    QCPAxisRect* lower = time_plot_->axisRect(1);
    lower->axis(QCPAxis::atLeft)->setLabel(curve_shown(Curve::Energy) ? QStringLiteral("E (J)") : QString());
    lower->axis(QCPAxis::atRight)
        ->setLabel(curve_shown(Curve::EnergyChange) ? QStringLiteral("ΔE/|E0|  (E0 at each segment's start)")
                                                    : QString());
    curve_boxes_[index(Curve::Rate)]->setText(hamilton ? QStringLiteral("Momentum") : QStringLiteral("Rate"));
    for (QCustomPlot* p : {phase_plot_, section_plot_}) {
        p->xAxis->setLabel(angle_label(k, true));
        p->yAxis->setLabel(rate_label(k, hamilton));
    }
    drive_box_->setItemText(2, QStringLiteral("torque of pendulum %1").arg(k));
}

void GraphWindow::invalidate() {
    seen_.fill(kStale);
    time_run_ = kStale;
}

void GraphWindow::drop_data() {
    for (QCPGraph* g : time_graphs_) g->data()->clear();
    for (QCPCurve* c : phase_curves_) c->data()->clear();
    section_graph_->data()->clear();
    invalidate();
}

void GraphWindow::refresh() {
    sync_pendulums();
    sync_frequency();
    const Plot front = plot_in_front();
    if (seen_[index(front)] == source_.history().changes()) return;
    update_plot(front);
    if (following_[index(front)]) follow(front);
    // Drawn now into the plot's buffers; the screen copies them on its next
    // paint.
    plot(front)->replot(QCustomPlot::rpRefreshHint);
}

void GraphWindow::update_plot(Plot p) {
    switch (p) {
    case Plot::Time: update_time(); break;
    case Plot::Phase: update_phase(); break;
    case Plot::Poincare: update_section(); break;
    }
    seen_[index(p)] = source_.history().changes();
}

void GraphWindow::follow(Plot p) {
    QCustomPlot* cp = plot(p);
    cp->rescaleAxes(true);
    if (p == Plot::Time) {
        // The two panels share the time axis: the union of both.
        QCPRange r = time_graphs_[0]->keyAxis()->range();
        r.expand(time_graphs_[2]->keyAxis()->range());
        time_graphs_[0]->keyAxis()->setRange(r);
    }
    // Keep room around the points, so none sits on the frame.
    for (QCPAxisRect* rect : cp->axisRects())
        for (QCPAxis* axis : rect->axes())
            if (axis->orientation() == Qt::Vertical) axis->scaleRange(1.08, axis->range().center());
}

void GraphWindow::fit(Plot p) {
    following_[index(p)] = true;
    update_plot(p);
    follow(p);
    plot(p)->replot(QCustomPlot::rpQueuedReplot);
}

// The time plot: appends the samples taken since the last update; builds
// afresh when the history started anew, when samples it still needed fell
// off, or when time went back.
void GraphWindow::update_time() {
    const History& h = source_.history();
    if (h.empty()) {
        for (QCPGraph* g : time_graphs_) g->data()->clear();
        time_run_ = h.run();
        time_next_ = 0;
        time_first_ = 0;
        return;
    }
    if (time_run_ != h.run() || time_next_ < h.first_number()) rebuild_time();

    const int n = h.dimension() / 2;
    const int k = std::min(pendulum(), n - 1);
    const bool hamilton = h.hamilton();
    const bool wrap = wrapped();
    QVector<QCPGraphData> data[4];
    const std::uint64_t first = h.first_number();
    const std::size_t begin = static_cast<std::size_t>(time_next_ - first);
    for (auto& d : data) d.reserve(static_cast<int>(h.size() - begin) + 16);
    const auto gap = [&data](double t) {
        for (auto& d : data) d.append(QCPGraphData(t, kNaN));
    };
    for (std::size_t i = begin; i < h.size(); ++i) {
        const History::Entry e = h.sample(i);
        const bool opening = time_fresh_;
        time_fresh_ = false;
        if (!opening && e.t < time_last_t_) {
            // Time went back without a Restart: start over.
            time_run_ = kStale;
            update_time();
            return;
        }
        double angle = e.state[static_cast<std::size_t>(k)] * kDegrees;
        if (opening) {
            time_e0_ = h.reference_energy();
            if (!std::isfinite(time_e0_)) time_e0_ = e.energy;
        } else if (e.segment_start) {
            gap(e.t);
            time_e0_ = e.energy;
        } else if (!std::isfinite(time_e0_)) {
            time_e0_ = e.energy;
        }
        if (wrap) {
            angle = wrap_degrees(angle);
            // The jump from +180 to -180 is no motion: break the line.
            if (!opening && !e.segment_start && std::abs(angle - time_last_angle_) > 180.0)
                data[index(Curve::Angle)].append(QCPGraphData(e.t, kNaN));
        }
        const double rate = shown_rate(e.state[static_cast<std::size_t>(n + k)], hamilton);
        const double relative =
            std::isfinite(time_e0_) && time_e0_ != 0.0 ? (e.energy - time_e0_) / std::abs(time_e0_) : kNaN;
        data[index(Curve::Angle)].append(QCPGraphData(e.t, angle));
        data[index(Curve::Rate)].append(QCPGraphData(e.t, rate));
        data[index(Curve::Energy)].append(QCPGraphData(e.t, std::isfinite(e.energy) ? e.energy : kNaN));
        data[index(Curve::EnergyChange)].append(QCPGraphData(e.t, std::isfinite(relative) ? relative : kNaN));
        time_last_t_ = e.t;
        time_last_angle_ = angle;
    }
    time_next_ = first + h.size();
    for (int c = 0; c < 4; ++c) time_graphs_[static_cast<std::size_t>(c)]->data()->add(data[c], true);
    if (first > time_first_) {
        // The oldest samples fell off the history: off the plot too.
        const double oldest = h.sample(0).t;
        for (QCPGraph* g : time_graphs_) g->data()->removeBefore(oldest);
        time_first_ = first;
    }
}

void GraphWindow::rebuild_time() {
    const History& h = source_.history();
    for (QCPGraph* g : time_graphs_) g->data()->clear();
    time_run_ = h.run();
    time_next_ = h.first_number();
    time_first_ = h.first_number();
    time_last_t_ = 0.0;
    time_last_angle_ = 0.0;
    time_e0_ = kNaN;
    time_fresh_ = true;
}

// The phase portrait: the last kPhasePoints samples, in kPhaseShades curves
// from light (old) to black (new), each joined to the next.
void GraphWindow::update_phase() {
    for (QCPCurve* c : phase_curves_) c->data()->clear();
    const History& h = source_.history();
    if (h.empty()) return;
    const int n = h.dimension() / 2;
    const int k = std::min(pendulum(), n - 1);
    const bool hamilton = h.hamilton();
    const std::size_t count = std::min(h.size(), kPhasePoints);
    const std::size_t begin = h.size() - count;
    const std::size_t per_shade = (count + kPhaseShades - 1) / kPhaseShades;
    double last_angle = 0.0;
    for (int s = 0; s < kPhaseShades; ++s) {
        const std::size_t from = begin + static_cast<std::size_t>(s) * per_shade;
        if (from >= h.size()) break;
        const std::size_t to = std::min(h.size(), from + per_shade);
        QVector<QCPCurveData> data;
        data.reserve(static_cast<int>(to - from) + 8);
        // Each shade starts where the one before ended.
        const std::size_t start = from > begin ? from - 1 : from;
        double index_t = 0.0;
        for (std::size_t i = start; i < to; ++i) {
            const History::Entry e = h.sample(i);
            const double angle = wrap_degrees(e.state[static_cast<std::size_t>(k)] * kDegrees);
            const double rate = shown_rate(e.state[static_cast<std::size_t>(n + k)], hamilton);
            if (i > start && (e.segment_start || std::abs(angle - last_angle) > 180.0))
                data.append(QCPCurveData(index_t++, kNaN, kNaN));
            data.append(QCPCurveData(index_t++, angle, rate));
            last_angle = angle;
        }
        phase_curves_[static_cast<std::size_t>(s)]->data()->set(data, true);
    }
}

void GraphWindow::update_section() {
    const History& h = source_.history();
    QVector<QCPGraphData> data;
    if (!h.empty() && h.strobes() > 0) {
        const int n = h.dimension() / 2;
        const int k = std::min(pendulum(), n - 1);
        data.reserve(static_cast<int>(h.strobes()));
        for (std::size_t i = 0; i < h.strobes(); ++i) {
            const History::StrobePoint p = h.strobe(i);
            const double angle = wrap_degrees(p.state[static_cast<std::size_t>(k)] * kDegrees);
            const double rate = shown_rate(p.state[static_cast<std::size_t>(n + k)], h.hamilton());
            if (std::isfinite(angle) && std::isfinite(rate)) data.append(QCPGraphData(angle, rate));
        }
    }
    section_graph_->data()->set(data, false);
}

// --- showing, closing, saving -------------------------------------------------

void GraphWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: nothing was dropped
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
    drop_data();
    source_.history().set_strobe_frequency(0.0);
    QWidget::closeEvent(event);
}

bool GraphWindow::save(Plot p, const QString& path, QString* error) {
    QCustomPlot* cp = plot(p);
    if (seen_[index(p)] != source_.history().changes()) {
        update_plot(p);
        if (following_[index(p)]) follow(p);
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        *error = QString::fromStdString(msg::render(msg::Message(msg::Id::NotAPictureFile, {path.toStdString()})));
        return false;
    }
    const QSize size = cp->isVisible() && cp->width() > 0 && cp->height() > 0 ? cp->size() : kUnshownSize;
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
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            cp->toPainter(&painter, size.width(), size.height());
            drawn = painter.end();
        }
    } else {
        QPdfWriter writer(&file);
        writer.setTitle(windowTitle());
        writer.setCreator(QStringLiteral("Ondivar"));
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
    if (!drawn || !file.commit()) {
        file.cancelWriting();
        *error = unwritable;
        return false;
    }
    return true;
}

void GraphWindow::save_with_dialog(Plot p) {
    const QString names[] = {QStringLiteral("time"), QStringLiteral("phase"), QStringLiteral("poincare")};
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG image (*.svg)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    QString filter = png;
    const QString folder = last_folder_.isEmpty() ? QDir::homePath() : last_folder_;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save graph"), QDir(folder).filePath(QStringLiteral("graph-%1.png").arg(names[index(p)])),
        png + QStringLiteral(";;") + svg + QStringLiteral(";;") + pdf, &filter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == svg ? QStringLiteral(".svg") : filter == pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    last_folder_ = QFileInfo(path).absolutePath();
    QString error;
    if (!save(p, path, &error)) source_.report_error(error);
}

}  // namespace views
