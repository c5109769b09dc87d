// Driving the window headless: a recorder in place of the error box, typing
// into edits, and reading pixels back.
#pragma once

#include "shell/Unit_Ondivar.h"
#include "shell/guard.h"

#include <QLineEdit>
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

// Whether committing the edit's own text redraws the page: the picture is
// painted over first, and a redraw paints it anew.
inline bool redraws(QLineEdit* edit, ImageView* image) {
    QImage painted = image->picture();
    painted.fill(Qt::red);
    image->setPicture(painted);
    commit(edit, edit->text());
    return image->picture().pixelColor(0, 0) != Qt::red;
}

// The simulation pages in the order of their tabs.
inline std::vector<page::PageBase*> pages_of(TForm_Ondivar& w) {
    return {&w.dp, &w.drp, &w.sqrp, &w.smrp, &w.cmp, &w.cmrp};
}
