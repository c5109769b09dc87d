// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the window headless: a recorder in place of the error box, typing
// into edits, picking selector items, and reading pixels back.
#pragma once

#include "app/Unit_Ondivar.h"
#include "shell/guard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <vector>

// Collects every message the error box would show while it lives.
class ErrorRecorder {
public:
    ErrorRecorder() {
        previous_ = set_error_reporter([this](const QString& message) { messages << message; });
    }
    ~ErrorRecorder() { set_error_reporter(std::move(previous_)); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    QStringList messages;

private:
    ErrorReporter previous_;
};

inline QString real_error(const QString& text) {
    return QStringLiteral("'%1' は浮動小数点数ではありません").arg(text);
}

inline QString integer_error(const QString& text) { return QStringLiteral("'%1' は整数ではありません").arg(text); }

// Brings the tabs that hold the widget to the front, as a user clicks them.
inline void bring_to_front(QWidget* widget) {
    for (QWidget* child = widget; child->parentWidget(); child = child->parentWidget()) {
        QWidget* parent = child->parentWidget();
        // A tab page's parent is the tab widget's stack, whose parent is the
        // tab widget.
        if (auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget()); tabs && tabs->indexOf(child) >= 0)
            tabs->setCurrentWidget(child);
    }
}

// Types text into the edit in place of what it held, then presses Return.
inline void commit(QLineEdit* edit, const QString& text) {
    bring_to_front(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A new window, resized when a size is given, shown; null when it is not
// exposed.
inline std::unique_ptr<TForm_Ondivar> shown_window(QSize size = {}) {
    auto window = std::make_unique<TForm_Ondivar>();
    if (size.isValid()) window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
}

// A shown window with the given tab in front, its image laid out at the
// given size.
inline std::unique_ptr<TForm_Ondivar> shown_window(QWidget* TForm_Ondivar::*tab, ImageView* TForm_Ondivar::*image,
                                                   QSize size) {
    auto window = std::make_unique<TForm_Ondivar>();
    window->PageControl_Ondivar->setCurrentWidget(window.get()->*tab);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    ImageView* view = window.get()->*image;
    window->resize(window->size() + size - view->size());
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return window;
}

// A drawn position as the pixel it lands on.
inline QPoint at(Point p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }

inline bool is_black(const QImage& picture, int x, int y) { return picture.pixelColor(x, y) == Qt::black; }
inline bool is_white(const QImage& picture, int x, int y) { return picture.pixelColor(x, y) == Qt::white; }

// A hollow circle of radius r about c: on its middle row the left and right
// edges are drawn, and two pixels outside and inside them is background
// (where no line crosses).
inline bool ring(const QImage& picture, Point c, double r) {
    const int y = static_cast<int>(c.y);
    const int left = static_cast<int>(c.x - r);
    const int right = static_cast<int>(c.x + r);
    return is_black(picture, left, y) && is_white(picture, left - 2, y) && is_white(picture, left + 2, y) &&
           is_black(picture, right, y) && is_white(picture, right + 2, y) && is_white(picture, right - 2, y);
}

// Paints the picture red, so that a redraw shows as the red gone.
inline void paint_over(ImageView* image) {
    QImage painted = image->picture();
    painted.fill(Qt::red);
    image->setPicture(painted);
}
inline bool painted_over(const ImageView* image) { return image->picture().pixelColor(0, 0) == QColor(Qt::red); }

// Whether committing the edit's own text redraws the page.
inline bool redraws(QLineEdit* edit, ImageView* image) {
    paint_over(image);
    commit(edit, edit->text());
    return !painted_over(image);
}

// Starts the page with a wait long enough that its timer never fires by
// itself during a test; ticks are driven by hand.
inline void start_by_hand(const page::PageBase& p) {
    commit(p.controls().wait, QStringLiteral("100000"));
    QTest::mouseClick(p.controls().start_button, Qt::LeftButton);
}

inline std::vector<double> entries(const double* v, int n) { return {v, v + n}; }

// --- the pendulum selector ---------------------------------------------------

// The user's pick of a selector item.
inline void choose(QComboBox* selector, int item) {
    selector->setCurrentIndex(item);
    emit selector->activated(item);
}

inline QStringList items_of(const QComboBox* selector) {
    QStringList items;
    for (int i = 0; i < selector->count(); ++i) items << selector->itemText(i);
    return items;
}

// The selector's items for n pendulums.
inline QStringList items_for(int n) {
    QStringList items;
    for (int k = 1; k <= n; ++k) items << QStringLiteral("pendulum #%1").arg(k);
    return items << QStringLiteral("pendulum #*");
}

// A data row for every system, named by its key, with its index in the
// registry (the order of the window's pages) in the column "index".
inline void rows_of_every_system() {
    QTest::addColumn<int>("index");
    const std::span<const sim::System> systems = sim::systems();
    for (std::size_t i = 0; i < systems.size(); ++i)
        QTest::addRow("%s", std::string(systems[i].key).c_str()) << static_cast<int>(i);
}

// The simulation pages in the order of their tabs.
inline std::vector<page::PageBase*> pages_of(TForm_Ondivar& w) { return w.pages(); }

// The per-pendulum edits of a page with a selector, in the order the selector
// fills them; none on the other pages.
inline std::vector<QLineEdit*> per_pendulum_edits(TForm_Ondivar& w, const page::PageBase* p) {
    if (p == &w.sqrp)
        return {w.Edit_SQRPiMass,     w.Edit_SQRPiLength,      w.Edit_SQRP1iDistance,
                w.Edit_SQRP1iAngle,   w.Edit_SQRPiInertia,     w.Edit_SQRPiFriction,
                w.Edit_SQRPiTorqueBias, w.Edit_SQRPiTorqueAmplitude, w.Edit_SQRPiTorqueFrequency};
    if (p == &w.smrp)
        return {w.Edit_SMRPiMass,     w.Edit_SMRPiLength,      w.Edit_SMRP1iDistance,
                w.Edit_SMRP1iAngle,   w.Edit_SMRPiInertia,     w.Edit_SMRPiFriction,
                w.Edit_SMRPiTorqueBias, w.Edit_SMRPiTorqueAmplitude, w.Edit_SMRPiTorqueFrequency};
    if (p == &w.cmp)
        return {w.Edit_CMPiMass,       w.Edit_CMPiLength,          w.Edit_CMPiFriction,
                w.Edit_CMPiTorqueBias, w.Edit_CMPiTorqueAmplitude, w.Edit_CMPiTorqueFrequency};
    if (p == &w.cmrp)
        return {w.Edit_CMRPiMass,     w.Edit_CMRPiLength,      w.Edit_CMRPi1Distance,
                w.Edit_CMRPi1Angle,   w.Edit_CMRPiInertia,     w.Edit_CMRPiFriction,
                w.Edit_CMRPiTorqueBias, w.Edit_CMRPiTorqueAmplitude, w.Edit_CMRPiTorqueFrequency};
    return {};
}

// The most pendulums a page's number edit takes, its system's bound; 0 on
// the pages without a number edit.
inline int most_pendulums(const TForm_Ondivar&, const page::PageBase* p) {
    return p->system_info().chosen_number ? p->system_info().most_pendulums : 0;
}
