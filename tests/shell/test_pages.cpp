// SPDX-License-Identifier: GPL-3.0-or-later
// What every simulation page does alike, tested once over all of them through
// their real widgets: start and stop, Reset, the choice of the equations,
// rejected texts, the step's time fold, the 25-pixel hit test, the drags'
// effect on the motion, a fault in a tick, the wait, the twin; and on the
// pages with a pendulum selector, the selector (picked or typed into) and
// the per-pendulum edits it writes through, and the number edit: refused
// numbers, a refused allocation and a new number.
#include "files/json.h"
#include "messages/messages.h"
#include "runner/simulation.h"
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <vector>

class TestPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;
    page::PageBase* p = nullptr;

    const page::Controls& c() const { return p->controls(); }
    std::vector<double> state() const { return {p->current_state(), p->current_state() + p->dimension()}; }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(c().image, button, {}, at);
    }
    void move(QPoint at) { QTest::mouseMove(c().image, at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(c().image, button, {}, at);
    }
    void start() { start_by_hand(*p); }
    QPoint centre() const { return {c().image->width() / 2, c().image->height() / 2}; }
    QPoint at_candidate(int k) const {
        const Point q = p->candidate(k);
        return {static_cast<int>(q.x), static_cast<int>(q.y)};
    }
    // Every drag candidate at the last drawing, as coordinates.
    std::vector<double> candidates() const {
        std::vector<double> xy;
        for (int k = 0; k <= p->bodies(); ++k) xy.insert(xy.end(), {p->candidate(k).x, p->candidate(k).y});
        return xy;
    }

    void choose(int item) { ::choose(c().selector, item); }
    std::vector<QLineEdit*> edits() const { return per_pendulum_edits(*w, p); }
    QStringList per_pendulum_texts() const {
        QStringList texts;
        for (QLineEdit* e : edits()) texts << e->text();
        return texts;
    }
    // What the per-pendulum edits show for each pendulum in turn, chosen by
    // the user.
    std::vector<QStringList> texts_of_every_pendulum() {
        std::vector<QStringList> texts;
        for (int k = 0; k < p->pendulum_count(); ++k) {
            choose(k);
            texts.push_back(per_pendulum_texts());
        }
        return texts;
    }
    // A text for every per-pendulum edit, none alike and none a default, so
    // that each value shows where it went.
    QStringList new_texts() const {
        QStringList texts;
        for (std::size_t j = 0; j < edits().size(); ++j) texts << QStringLiteral("%1.25").arg(j + 1);
        return texts;
    }
    void commit_every_edit(const QStringList& texts) {
        const std::vector<QLineEdit*> e = edits();
        for (std::size_t j = 0; j < e.size(); ++j) commit(e[j], texts[static_cast<int>(j)]);
        QCOMPARE(per_pendulum_texts(), texts);  // every edit took its text
    }

    static bool any(const page::Controls&) { return true; }
    static bool with_selector(const page::Controls& k) { return k.selector != nullptr; }
    static bool with_number(const page::Controls& k) { return k.number != nullptr; }

    // One row per page that has what the test needs, and with texts one per
    // page and text; each test picks its page by the row's index.
    void rows(bool (*wanted)(const page::Controls&) = any, const QStringList& texts = {}) {
        QTest::addColumn<int>("index");
        if (!texts.isEmpty()) QTest::addColumn<QString>("text");
        TForm_Ondivar probe;
        const std::vector<page::PageBase*> pages = pages_of(probe);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!wanted(pages[i]->controls())) continue;
            const QString name = pages[i]->controls().image->objectName().mid(6);
            if (texts.isEmpty()) QTest::newRow(qPrintable(name)) << static_cast<int>(i);
            for (const QString& text : texts)
                QTest::addRow("%s %s", qPrintable(name), qPrintable(text)) << static_cast<int>(i) << text;
        }
    }
    void pick() {
        QFETCH(int, index);
        p = pages_of(*w)[static_cast<std::size_t>(index)];
        bring_to_front(c().image);
        QCoreApplication::processEvents();
        QVERIFY(errors->messages.isEmpty());
    }

    // What the page should draw, read off the positions of its last drawing:
    // the rods as segments and the bodies as circles. Every page draws its
    // circles 0.04 x mass px wide, px being min(W, H) x scale x the page's
    // factor (1/4 on the pages of fixed size, 1/(2N) on the chains).
    struct DrawnFigure {
        std::vector<std::pair<Point, Point>> rods;
        std::vector<std::pair<Point, double>> circles;
    };
    template <class S>
    static void parallel_figure(const S& s, double px, DrawnFigure& f) {
        f.rods.push_back({s.hinge_points[0], s.center_points[0]});
        for (int i = 1; i < s.number; ++i) {
            f.rods.push_back({s.hinge_points[0], s.hinge_points[i]});
            f.rods.push_back({s.hinge_points[i], s.center_points[i]});
        }
        for (int i = 0; i < s.number; ++i) f.circles.push_back({s.center_points[i], 0.04 * s.mass[i] * px});
    }
    DrawnFigure expected_figure() const {
        const double side = std::min(c().image->width(), c().image->height()) * p->scale;
        DrawnFigure f;
        if (p == &w->dp) {
            const DPSystem& s = w->dp.system;
            f.rods = {{s.pivot_pos, s.bob1_pos}, {s.bob1_pos, s.bob2_pos}};
            f.circles = {{s.bob1_pos, 0.04 * s.mass1 * side / 4}, {s.bob2_pos, 0.04 * s.mass2 * side / 4}};
        } else if (p == &w->drp) {
            const DRPSystem& s = w->drp.system;
            f.rods = {{s.pivot_pos, s.center1_pos}, {s.pivot_pos, s.hinge_pos}, {s.hinge_pos, s.center2_pos}};
            f.circles = {{s.center1_pos, 0.04 * s.mass1 * side / 4}, {s.center2_pos, 0.04 * s.mass2 * side / 4}};
        } else if (p == &w->sqrp) {
            parallel_figure(w->sqrp.system, side / 4, f);
        } else if (p == &w->smrp) {
            parallel_figure(w->smrp.system, side / 4, f);
        } else if (p == &w->cmp) {
            const CMPSystem& s = w->cmp.system;
            const double px = side / (s.number == 1 ? 2.2 : 2.0 * s.number);
            for (int i = 0; i < s.number; ++i) {
                f.rods.push_back({s.positions[i], s.positions[i + 1]});
                f.circles.push_back({s.positions[i + 1], 0.02 * s.number * s.mass[i] * px});
            }
        } else if (p == &w->cmrp) {
            const CMRPSystem& s = w->cmrp.system;
            for (int i = 1; i < s.number; ++i) f.rods.push_back({s.hinge_points[i - 1], s.hinge_points[i]});
            for (int i = 0; i < s.number; ++i) {
                f.rods.push_back({s.hinge_points[i], s.center_points[i]});
                f.circles.push_back({s.center_points[i], 0.01 * s.mass[i] * side});
            }
        }
        return f;
    }
    // A black pixel at q or one of its eight neighbours (a line's pixels
    // lie within half a pixel of it).
    static bool black_near(const QImage& picture, Point q) {
        const int x = static_cast<int>(q.x);
        const int y = static_cast<int>(q.y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (picture.valid(x + dx, y + dy) && is_black(picture, x + dx, y + dy)) return true;
        return false;
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(QSize(900, 600));
        QVERIFY(w);
    }
    void cleanup() {
        msg::set_language(msg::Language::Japanese);
        fail_allocations_after(-1);
        w.reset();
        errors.reset();
        p = nullptr;
    }

    void start_stop_and_reset_data() { rows(); }
    void start_stop_and_reset() {
        pick();
        const std::vector<double> initial = state();
        QCOMPARE(c().start_button->text(), QStringLiteral("Active"));
        start();
        QCOMPARE(c().start_button->text(), QStringLiteral("Disactive"));
        QVERIFY(p->timer()->isActive());
        for (int i = 0; i < 5; ++i) p->run_tick();
        QCOMPARE(p->steps_taken(), 5);
        QVERIFY(state() != initial);
        p->run_redraw();  // a redraw draws without stepping
        QCOMPARE(p->steps_taken(), 5);
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(p->steps_taken(), 0);
        QCOMPARE(p->time(), 0.0);
        QCOMPARE(state(), initial);
        QVERIFY(p->timer()->isActive());  // Reset does not stop the page
        QTest::mouseClick(c().start_button, Qt::LeftButton);
        QCOMPARE(c().start_button->text(), QStringLiteral("Active"));
        QVERIFY(!p->timer()->isActive());
        QVERIFY(errors->messages.isEmpty());
    }

    // The user's pick of the other form resets; the program's own changes of
    // the item, and a pick of the item shown, do nothing; no item at all is
    // the Hamilton form.
    void choice_of_the_equations_data() { rows(); }
    void choice_of_the_equations() {
        pick();
        QComboBox* equations = c().equations;
        p->run_tick();
        equations->activated(0);
        QCOMPARE(p->steps_taken(), 1);
        equations->setCurrentIndex(1);
        QVERIFY(!p->hamilton());
        QCOMPARE(p->steps_taken(), 1);
        equations->setCurrentIndex(0);
        QTest::keyClick(equations, Qt::Key_Down);  // the user picks "Hamilton"
        QVERIFY(p->hamilton());
        QCOMPARE(p->steps_taken(), 0);
        p->run_tick();
        equations->setCurrentIndex(-1);
        equations->activated(-1);
        QVERIFY(p->hamilton());
        QCOMPARE(p->steps_taken(), 0);
        equations->setCurrentIndex(0);
        equations->activated(0);
        QVERIFY(!p->hamilton());
        QVERIFY(errors->messages.isEmpty());
    }

    void rejected_text_keeps_the_field_data() { rows(); }
    void rejected_text_keeps_the_field() {
        pick();
        const double gravity = p->gravity();
        commit(c().gravity, QStringLiteral("abc"));
        QCOMPARE(errors->messages, QStringList{real_error("abc")});
        QCOMPARE(p->gravity(), gravity);
        QCOMPARE(c().gravity->text(), QStringLiteral("abc"));
        commit(c().wait, QStringLiteral("1.5"));
        QCOMPARE(errors->messages.last(), integer_error("1.5"));
        QCOMPARE(p->timer()->interval(), 10);
        commit(c().wait, QStringLiteral("-5"));  // a negative wait: as soon as idle
        QCOMPARE(p->timer()->interval(), 0);
        QCOMPARE(errors->messages.size(), 2);
    }

    // The simulated time is continuous across a change of step, also when the
    // new text is rejected; a fold that overflows is refused.
    void the_step_folds_the_elapsed_time_data() { rows(); }
    void the_step_folds_the_elapsed_time() {
        pick();
        for (int i = 0; i < 7; ++i) p->run_tick();
        commit(c().step, QStringLiteral("0.02"));
        QCOMPARE(p->steps_taken(), 0);
        QCOMPARE(p->time(), 7 * 0.01);
        QCOMPARE(p->step(), 0.02);
        p->run_tick();
        commit(c().step, QStringLiteral("x"));
        QCOMPARE(p->time(), 7 * 0.01 + 0.02);
        QCOMPARE(p->steps_taken(), 0);
        QCOMPARE(p->step(), 0.02);
        QCOMPARE(errors->messages, QStringList{real_error("x")});
    }

    // At scale 0 every candidate is drawn at the image centre: the pivot, the
    // first candidate, wins the tie; the test is strict at 25 pixels; another
    // button grabs nothing; a release of any button ends a drag.
    void the_hit_test_data() { rows(); }
    void the_hit_test() {
        pick();
        commit(c().scale, QStringLiteral("0"));
        const QPoint middle = centre();
        press(middle + QPoint(25, 3));
        QCOMPARE(p->drag_target(), -1);
        press(middle + QPoint(-24, 24));
        QCOMPARE(p->drag_target(), 0);
        release(middle, Qt::RightButton);
        QCOMPARE(p->drag_target(), -1);
        press(middle + QPoint(3, 3), Qt::RightButton);
        QCOMPARE(p->drag_target(), -1);
        QVERIFY(errors->messages.isEmpty());
    }

    // Dragging the pivot of a running page keeps the motion going; dragging a
    // body freezes it (the page still draws), and after the release it goes
    // on from the dragged pose at rest.
    void drags_and_the_motion_data() { rows(); }
    void drags_and_the_motion() {
        pick();
        const std::vector<double> initial = state();
        start();
        p->run_tick();
        press(at_candidate(0));
        QCOMPARE(p->drag_target(), 0);
        move(at_candidate(0) + QPoint(10, 5));
        p->run_tick();
        p->run_tick();
        QCOMPARE(p->steps_taken(), 3);
        release(QPoint());
        press(at_candidate(1));
        QCOMPARE(p->drag_target(), 1);
        move(at_candidate(0) + QPoint(60, 0));  // body 1 along +x from the pivot
        std::vector<double> dragged = state();
        QVERIFY(std::fabs(dragged[0] - page::kHalfPi) < 0.05);
        for (std::size_t i = dragged.size() / 2; i < dragged.size(); ++i) QCOMPARE(dragged[i], 0.0);
        p->run_tick();
        QCOMPARE(p->steps_taken(), 3);  // frozen
        QCOMPARE(state(), dragged);
        release(QPoint());
        p->run_tick();
        QCOMPARE(p->steps_taken(), 4);
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(state(), initial);  // dragged while running: initial stays
        QVERIFY(errors->messages.isEmpty());
    }

    // A fault ends the tick: one error box, the fault's message on its first
    // line, then the time of the failed step and, on the fixed step, what
    // carries the motion on; the state before the step, and a stopped page
    // whose button says so; the next press starts it again.
    void a_fault_in_a_tick_stops_the_page_data() { rows(); }
    void a_fault_in_a_tick_stops_the_page() {
        pick();
        start();
        p->run_tick();
        commit(c().step, QStringLiteral("1e300"));  // the stages' rates overflow
        const std::vector<double> before = state();
        const double at = p->time();
        p->run_tick();
        QCOMPARE(errors->messages.size(), 1);
        const QStringList lines = errors->messages[0].split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0] == QStringLiteral("不正な浮動小数点数演算命令") ||
                     lines[0] == QStringLiteral("0 による浮動小数点数除算") ||
                     lines[0] == QStringLiteral("浮動小数点数のオーバーフロー"),
                 qPrintable(errors->messages[0]));
        const QString from = QStringLiteral("時刻 "), stopped = QStringLiteral(" からの刻みで止まりました");
        QVERIFY2(lines[1].startsWith(from) && lines[1].endsWith(stopped), qPrintable(lines[1]));
        QCOMPARE(lines[1].mid(from.size(), lines[1].size() - from.size() - stopped.size()).toDouble(), at);
        QVERIFY2(lines[2].contains(QStringLiteral("刻み幅を小さくするか")), qPrintable(lines[2]));
        QCOMPARE(state(), before);
        QCOMPARE(p->steps_taken(), 1);
        QVERIFY(!p->timer()->isActive());
        QCOMPARE(c().start_button->text(), QStringLiteral("Active"));
        QTest::mouseClick(c().start_button, Qt::LeftButton);
        QVERIFY(p->timer()->isActive());
        QCOMPARE(c().start_button->text(), QStringLiteral("Disactive"));
    }

    // Language in the page's menu: from then on every box of every page
    // speaks English (a rejected text, refused twin settings and
    // tolerance, a fault in a tick, a number beyond the bound), while the
    // menus and captions stay as they were; Japanese again brings back the
    // texts of before.
    void english_from_the_menu_data() { rows(); }
    void english_from_the_menu() {
        pick();
        const auto texts_of = [](QMenu* menu) {
            QStringList texts;
            std::vector<QMenu*> menus{menu};
            for (std::size_t m = 0; m < menus.size(); ++m)
                for (QAction* a : menus[m]->actions()) {
                    if (a->menu()) menus.push_back(a->menu());
                    texts << a->text();
                }
            return texts;
        };
        const QStringList entries = texts_of(p->view_menu);
        QMenu* languages = w->languages->menu(p);
        QVERIFY(languages && p->view_menu->actions().last() == languages->menuAction());
        QCOMPARE(texts_of(languages), (QStringList{QStringLiteral("Japanese"), QStringLiteral("English")}));
        w->languages->entry(p, msg::Language::English)->trigger();
        QCOMPARE(texts_of(p->view_menu), entries);

        commit(c().gravity, QStringLiteral("abc"));
        QCOMPARE(errors->messages.takeFirst(), QStringLiteral("'abc' is not a number"));
        PageViews& v = w->views_of(p);
        v.ask_twin = [](QWidget*, const PageViews::TwinTexts&) {
            return std::optional<PageViews::TwinTexts>({QStringLiteral("0.2"), QStringLiteral("1")});
        };
        v.twin_entry->trigger();
        QCOMPARE(errors->messages.takeFirst(), QStringLiteral("'0.2' is not in the range 1E-15 to 0.1"));
        v.ask_tolerance = [](QWidget*, const QString&) { return std::optional<QString>(QStringLiteral("0")); };
        v.tolerance_entry->trigger();
        QCOMPARE(errors->messages.takeFirst(), QStringLiteral("'0' is not a number above 0 and at most 1"));
        if (c().number) {
            const int most = most_pendulums(*w, p);
            commit(c().number, QString::number(most + 1));
            QCOMPARE(errors->messages.takeFirst(), QStringLiteral("'%1' is not in the range 1 to %2").arg(most + 1).arg(most));
        }
        start();
        commit(c().step, QStringLiteral("1e300"));
        const double at = p->time();
        p->run_tick();
        QCOMPARE(errors->messages.size(), 1);
        const QStringList lines = errors->messages.takeFirst().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0] == QStringLiteral("Invalid floating-point operation") ||
                     lines[0] == QStringLiteral("Floating-point division by zero") ||
                     lines[0] == QStringLiteral("Floating-point overflow"),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Stopped at the step from time %1").arg(QString::fromStdString(files::json::number_text(at))));
        QVERIFY2(lines[2].startsWith(QStringLiteral("With a smaller step or an adaptive integrator")), qPrintable(lines[2]));

        w->languages->entry(p, msg::Language::Japanese)->trigger();
        commit(c().gravity, QStringLiteral("abc"));
        QCOMPARE(errors->messages, QStringList{real_error("abc")});
        errors->messages.clear();
    }

    // A drawing coordinate beyond an int is an invalid operation; the page
    // keeps the positions of its last good drawing, where it can be grabbed.
    void a_coordinate_beyond_an_int_data() { rows(); }
    void a_coordinate_beyond_an_int() {
        pick();
        const Point body = p->candidate(1);
        commit(c().scale, QStringLiteral("1e12"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("不正な浮動小数点数演算命令")});
        QCOMPARE(p->candidate(1).x, body.x);
        QCOMPARE(p->candidate(1).y, body.y);
        commit(c().scale, QStringLiteral("1e308"));  // px itself overflows
        QCOMPARE(errors->messages.last(), QStringLiteral("浮動小数点数のオーバーフロー"));
        commit(c().scale, QStringLiteral("1"));
        QCOMPARE(errors->messages.size(), 2);
        press(at_candidate(1));
        QCOMPARE(p->drag_target(), 1);
    }

    // The two views come from the picture's context menu, each page's own,
    // off at start. Off, the picture is what it was; on, the readout adds a
    // box at the top left and the trail a light path; both turn off again.
    void the_views_data() { rows(); }
    void the_views() {
        pick();
        PageViews& v = w->views_of(p);
        QCOMPARE(p->view_menu->actions().mid(0, 2), (QList<QAction*>{v.energy_view, v.trail_view}));
        QCOMPARE(v.energy_view->text(), QStringLiteral("Show energy"));
        QCOMPARE(v.trail_view->text(), QStringLiteral("Show trail"));
        QVERIFY(v.energy_view->isCheckable() && !v.energy_view->isChecked());
        QVERIFY(v.trail_view->isCheckable() && !v.trail_view->isChecked());
        QVERIFY(c().image->contextMenuPolicy() == Qt::CustomContextMenu);
        press(centre(), Qt::RightButton);  // the right button still grabs nothing
        QCOMPARE(p->drag_target(), -1);
        const QImage plain = c().image->picture();
        v.energy_view->trigger();
        const QImage with_energy = c().image->picture();
        QVERIFY(with_energy != plain);
        QVERIFY(with_energy.copy(0, 60, with_energy.width(), with_energy.height() - 60) ==
                plain.copy(0, 60, plain.width(), plain.height() - 60));  // a box of three lines at the top
        start();
        for (int i = 0; i < 30; ++i) p->run_tick();
        v.trail_view->trigger();
        for (int i = 0; i < 30; ++i) p->run_tick();
        const QImage both = c().image->picture();
        bool light = false;  // the trail's colour somewhere in the picture
        for (int y = 0; y < both.height() && !light; ++y)
            for (int x = 0; x < both.width() && !light; ++x) light = both.pixelColor(x, y) == QColor(160, 190, 235);
        QVERIFY(light);
        v.energy_view->trigger();
        v.trail_view->trigger();
        QTest::mouseClick(c().start_button, Qt::LeftButton);
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(c().image->picture(), plain);
        QVERIFY(errors->messages.isEmpty());
    }

    // The twin, from the picture's menu beside the trail: off at start;
    // shown, it starts as the page's state with the last pendulum's angle
    // (or the one picked in the selector) moved by delta, steps with every
    // tick to the same numbers as ondivar-run's simulation of the page's
    // setup, and is drawn light grey; Reset, a commit and a drag start it
    // again; bad delta or tau texts are refused with nothing changed; a
    // fault in its step stops it, with a box on the picture, and the page
    // runs on without an error; hidden, the picture is the plain one.
    void the_twin_data() { rows(); }
    void the_twin() {
        pick();
        PageViews& v = w->views_of(p);
        const QList<QAction*> menu = p->view_menu->actions();
        QCOMPARE(menu.indexOf(v.twin_view), menu.indexOf(v.trail_view) + 1);
        QCOMPARE(v.twin_view->text(), QStringLiteral("Show twin"));
        QVERIFY(v.twin_view->isCheckable() && !v.twin_view->isChecked());
        QVERIFY(!p->twin());
        const QImage plain = c().image->picture();

        // Refused settings change nothing, shown or not.
        struct Refused {
            const char* delta;
            const char* tau;
            QString message;
        };
        const Refused refused[] = {
            {"abc", "1", real_error("abc")},
            {"1E-8", "x", real_error("x")},
            {"0.2", "1", QStringLiteral("'0.2' は 1E-15 から 0.1 までの範囲にありません")},
            {"1E-16", "1", QStringLiteral("'1E-16' は 1E-15 から 0.1 までの範囲にありません")},
            {"1E-8", "0", QStringLiteral("'0' は 0 より大きく 1000000 以下の数ではありません")},
            {"1E-8", "2E6", QStringLiteral("'2000000' は 0 より大きく 1000000 以下の数ではありません")},
        };
        for (const Refused& r : refused) {
            v.ask_twin = [&](QWidget*, const PageViews::TwinTexts& now) {
                [&] { QCOMPARE(now.delta, QStringLiteral("1E-8")); }();
                return std::optional<PageViews::TwinTexts>({QString::fromUtf8(r.delta), QString::fromUtf8(r.tau)});
            };
            v.twin_entry->trigger();
            QCOMPARE(errors->messages.size(), 1);
            QCOMPARE(errors->messages.takeFirst(), r.message);
            QCOMPARE(p->twin_settings().delta, sim::kDefaultTwinDelta);
            QCOMPARE(p->twin_settings().renormalisation, sim::kDefaultRenormalisation);
        }
        v.ask_twin = [](QWidget*, const PageViews::TwinTexts&) {
            return std::optional<PageViews::TwinTexts>({QStringLiteral("0.1"), QStringLiteral("0.5")});
        };
        v.twin_entry->trigger();
        QCOMPARE(p->twin_settings().delta, 0.1);
        QCOMPARE(p->twin_settings().renormalisation, 0.5);
        QVERIFY(!p->twin());  // settings alone show nothing

        const files::Setup at_start = p->setup();
        v.twin_view->trigger();
        QVERIFY(v.twin_view->isChecked());
        QVERIFY(p->twin());
        QVERIFY(errors->messages.isEmpty());
        const int n = p->dimension();
        auto twin_state = [&] { return entries(p->twin()->record().parts().state, n); };
        std::vector<double> moved = state();
        moved[static_cast<std::size_t>(n / 2 - 1)] += 0.1;
        QCOMPARE(twin_state(), moved);

        // The same numbers as the runner's.
        runner::Simulation run(at_start);
        run.show_twin(p->twin_settings());
        start();
        for (int i = 0; i < 60; ++i) {
            p->run_tick();
            run.step();
        }
        QCOMPARE(p->twin()->renormalisations(), 1);
        QCOMPARE(twin_state(), entries(run.twin()->record().parts().state, n));
        QCOMPARE(p->twin()->lyapunov(), run.twin()->lyapunov());
        QCOMPARE(v.divergence(), &v.twin_divergence);  // what the graph window reads
        QCOMPARE(v.twin_divergence.size(), std::size_t{61});
        QCOMPARE(v.twin_divergence.lambda(), p->twin()->lyapunov());
        const QImage both = c().image->picture();
        bool grey = false;
        for (int y = 0; y < both.height() && !grey; ++y)
            for (int x = 0; x < both.width() && !grey; ++x) grey = both.pixelColor(x, y) == page::kTwinColour;
        QVERIFY(grey);

        // Every restart starts it again.
        std::uint64_t runs = p->twin()->run();
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(p->twin()->run(), ++runs);
        QCOMPARE(twin_state(), moved);
        p->run_tick();
        commit(c().gravity, QStringLiteral("9"));
        QCOMPARE(p->twin()->run(), ++runs);
        QCOMPARE(p->twin()->steps(), 0);
        press(at_candidate(1));
        move(at_candidate(1) + QPoint(4, 0));
        release(QPoint());
        QCOMPARE(p->twin()->run(), ++runs);
        if (c().selector) {  // the pendulum picked moves from the next start on
            choose(1);
            choose(0);
            QTest::mouseClick(c().reset_button, Qt::LeftButton);
            std::vector<double> first = state();
            first[0] += 0.1;
            QCOMPARE(twin_state(), first);
        }

        // A fault in the twin's step: a rate whose square overflows.
        p->twin()->record().parts().state[n - 1] = 1e200;
        const int steps = p->steps_taken();
        p->run_tick();
        p->run_tick();
        QVERIFY(errors->messages.isEmpty());
        QCOMPARE(p->steps_taken(), steps + 2);
        QVERIFY(p->timer()->isActive());
        QVERIFY(!p->twin()->running());
        QVERIFY(!v.twin_divergence.running());
        QVERIFY2(p->twin_stop_text().startsWith(QStringLiteral("双子は時刻 ")), qPrintable(p->twin_stop_text()));
        const int line = QFontMetrics(c().image->font()).lineSpacing();
        QCOMPARE(c().image->picture().pixelColor(2, c().image->height() - line - 6), QColor(200, 200, 200));
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QVERIFY(p->twin()->running());

        // Hidden: nothing of it is left.
        v.twin_view->trigger();
        QVERIFY(!p->twin());
        QVERIFY(v.twin_divergence.empty());
        QVERIFY(!v.divergence());
        QTest::mouseClick(c().start_button, Qt::LeftButton);
        commit(c().gravity, QString::number(at_start.field("gravity")[0]));
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(c().image->picture(), plain);
        QVERIFY(errors->messages.isEmpty());
    }

    // A twin whose memory cannot be had is refused: an error naming its
    // pendulums, no twin, the entry unchecked, the page as it was.
    void a_twin_without_memory_is_refused_data() { rows(with_number); }
    void a_twin_without_memory_is_refused() {
        pick();
        PageViews& v = w->views_of(p);
        const std::vector<double> before = state();
        fail_allocations_after(0);
        v.twin_view->trigger();
        fail_allocations_after(-1);
        QCOMPARE(errors->messages,
                 QStringList{QStringLiteral("双子の %1 個の振り子に足りるメモリがありません").arg(p->pendulum_count())});
        QVERIFY(!p->twin());
        QVERIFY(!v.twin_view->isChecked());
        QCOMPARE(state(), before);
        v.twin_view->trigger();
        QVERIFY(p->twin());
    }

    // Every rod (at its middle) and every circle (at its left and right
    // ends) of the figure is on the picture: with one pendulum, at the
    // page's default number and with many, in the reset pose and after some
    // steps. Rods shorter than a few pixels are passed over. In the window's
    // first size the reset pose is whole on the picture, every circle
    // inside it.
    void the_whole_figure_is_drawn_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("number");  // 0: the page's own
        TForm_Ondivar probe;
        const std::vector<page::PageBase*> pages = pages_of(probe);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QString name = pages[i]->controls().image->objectName().mid(6);
            QTest::addRow("%s default", qPrintable(name)) << static_cast<int>(i) << 0;
            if (!pages[i]->controls().number) continue;
            for (int n : {1, 23}) QTest::addRow("%s %d", qPrintable(name), n) << static_cast<int>(i) << n;
        }
    }
    void the_whole_figure_is_drawn() {
        w->resize(696, 480);
        pick();
        QFETCH(int, number);
        if (number > 0) commit(c().number, QString::number(number));
        start();
        for (int ticks : {0, 7, 40}) {
            for (int i = 0; i < ticks; ++i) p->run_tick();
            p->run_redraw();
            const QImage picture = c().image->picture();
            const DrawnFigure f = expected_figure();
            QVERIFY(!f.circles.empty());
            for (const auto& [centre, r] : f.circles) {
                if (ticks > 0) break;
                QVERIFY2(centre.x - r >= 0 && centre.y - r >= 0 && centre.x + r < c().image->width() &&
                             centre.y + r < c().image->height(),
                         qPrintable(QStringLiteral("a circle at %1, %2 is cut").arg(centre.x).arg(centre.y)));
            }
            for (std::size_t j = 0; j < f.rods.size(); ++j) {
                const auto [a, b] = f.rods[j];
                if (std::hypot(b.x - a.x, b.y - a.y) < 6) continue;
                QVERIFY2(black_near(picture, {(a.x + b.x) / 2, (a.y + b.y) / 2}),
                         qPrintable(QStringLiteral("rod %1 after %2 ticks").arg(j).arg(ticks)));
            }
            for (std::size_t j = 0; j < f.circles.size(); ++j) {
                const auto [centre, r] = f.circles[j];
                QVERIFY2(black_near(picture, {centre.x - r, centre.y}) && black_near(picture, {centre.x + r, centre.y}),
                         qPrintable(QStringLiteral("circle %1 after %2 ticks").arg(j).arg(ticks)));
            }
        }
        QVERIFY(errors->messages.isEmpty());
    }

    // Choosing an item, "pendulum #*" included, only shows: the state, the
    // clock, the picture and every pendulum's values stay; "pendulum #*"
    // leaves the edits as they are.
    void the_selector_alone_changes_nothing_data() { rows(with_selector); }
    void the_selector_alone_changes_nothing() {
        pick();
        const int n = p->pendulum_count();
        p->run_tick();
        const std::vector<double> before = state();
        const std::vector<QStringList> shown = texts_of_every_pendulum();
        paint_over(c().image);
        choose(1);
        choose(n);
        QCOMPARE(per_pendulum_texts(), shown[1]);
        for (int item = n; item >= 0; --item) choose(item);
        QVERIFY(painted_over(c().image));
        QCOMPARE(state(), before);
        QCOMPARE(p->steps_taken(), 1);
        QCOMPARE(texts_of_every_pendulum(), shown);
        QVERIFY(errors->messages.isEmpty());
    }

    // The selector at 10,000 pendulums (4 on the parallel-quadruple page)
    // takes the keyboard. A number typed with or without "pendulum #", or
    // "*", and Return choose that item as a pick from the list does: its
    // handler fills the edits with the pendulum's values. Page Down and Page
    // Up move a page of ten items and stop at the ends. Keys that would make
    // a text naming no item are refused as they are typed; a text that names
    // none (set by the program) and Return choose nothing and show the
    // current item again. Programmatic changes run no handler.
    void the_selector_takes_a_typed_number_data() { rows(with_selector); }
    void the_selector_takes_a_typed_number() {
        pick();
        if (c().number) commit(c().number, QStringLiteral("10000"));
        const int n = p->pendulum_count();
        QCOMPARE(n, c().number ? 10000 : 4);
        QComboBox* selector = c().selector;
        QLineEdit* edit = selector->lineEdit();
        QVERIFY(edit && edit->validator());
        QLineEdit* mass = edits()[0];
        const int target = n - 2;  // an item whose pair tab is enabled on every page
        choose(target);
        commit(mass, QStringLiteral("7.25"));
        choose(0);
        const QString first_mass = mass->text();
        QSignalSpy picked(selector, &QComboBox::activated);
        auto type = [&](const QString& text) {
            edit->selectAll();
            QTest::keyClicks(selector, text);
        };
        auto enter = [&] { QTest::keyClick(selector, Qt::Key_Return); };

        type(QString::number(target + 1));
        QCOMPARE(edit->text(), QString::number(target + 1));
        enter();
        QCOMPARE(selector->currentIndex(), target);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(mass->text(), QStringLiteral("7.25"));
        QCOMPARE(edit->text(), QStringLiteral("pendulum #%1").arg(target + 1));
        type(QStringLiteral("pendulum #1"));
        enter();
        QCOMPARE(selector->currentIndex(), 0);
        QCOMPARE(mass->text(), first_mass);
        type(QStringLiteral("*"));
        enter();
        QCOMPARE(selector->currentIndex(), n);
        QCOMPARE(picked.count(), 3);
        QCOMPARE(mass->text(), first_mass);  // "pendulum #*" leaves the edits
        type(QStringLiteral("*"));
        enter();
        QCOMPARE(picked.count(), 3);  // the item already current: no pick

        // Page Up and Page Down, each a pick when the item changes.
        struct Paging {
            int from;
            Qt::Key key;
            int to;
        };
        for (const Paging& paging : {Paging{n, Qt::Key_PageUp, std::max(0, n - 10)},
                                     Paging{n - 10, Qt::Key_PageUp, std::max(0, n - 20)},
                                     Paging{0, Qt::Key_PageUp, 0}, Paging{0, Qt::Key_PageDown, std::min(10, n)},
                                     Paging{target, Qt::Key_PageDown, n}, Paging{n, Qt::Key_PageDown, n}}) {
            if (paging.from < 0) continue;
            choose(paging.from);
            picked.clear();
            QTest::keyClick(selector, paging.key);
            QCOMPARE(selector->currentIndex(), paging.to);
            QCOMPARE(picked.count(), paging.to == paging.from ? 0 : 1);
        }

        choose(target);
        const int before = picked.count();
        const QString item = QStringLiteral("pendulum #%1").arg(target + 1);
        // Typed: each key that would make a text naming no item is refused.
        const std::pair<QString, QString> refused[] = {
            {QStringLiteral("abc"), item},
            {QStringLiteral("0"), item},
            {QStringLiteral("-"), item},
            {QStringLiteral("pendulum #0"), QStringLiteral("pendulum #")},
            {QStringLiteral("pendulum x"), QStringLiteral("pendulum ")},
        };
        for (const auto& [keys, shown] : refused) {
            type(keys);
            QCOMPARE(edit->text(), shown);
            enter();
            QCOMPARE(selector->currentIndex(), target);
            QCOMPARE(edit->text(), item);
        }
        type(QString::number(n) + u'0');  // the last digit is refused
        QCOMPARE(edit->text(), QString::number(n));
        // Set by the program, as a paste the validator did not see.
        for (const QString& text : {QStringLiteral("abc"), QStringLiteral("0"), QString::number(n + 1),
                                    QStringLiteral("12a"), QStringLiteral(" 3"), QString()}) {
            selector->setEditText(text);
            enter();
            QCOMPARE(selector->currentIndex(), target);
            QCOMPARE(edit->text(), item);
        }
        QCOMPARE(picked.count(), before);
        QCOMPARE(mass->text(), QStringLiteral("7.25"));
        selector->setCurrentIndex(1);
        selector->setEditText(QStringLiteral("3"));
        if (c().number) page::refill_selector(selector, n);
        QCOMPARE(picked.count(), before);
        QVERIFY(errors->messages.isEmpty());
    }

    // With "pendulum #*" a commit writes every pendulum's entry (those whose
    // edit is on the pair tab too); a text that does not convert writes none.
    void all_pendulums_take_every_edit_data() { rows(with_selector); }
    void all_pendulums_take_every_edit() {
        pick();
        const int n = p->pendulum_count();
        const std::vector<QStringList> shown = texts_of_every_pendulum();
        choose(n);
        commit(edits()[1], QStringLiteral("abc"));
        QCOMPARE(errors->messages, QStringList{real_error("abc")});
        QCOMPARE(texts_of_every_pendulum(), shown);
        choose(n);
        const QStringList texts = new_texts();
        commit_every_edit(texts);
        QCOMPARE(texts_of_every_pendulum(), std::vector<QStringList>(static_cast<std::size_t>(n), texts));
        QCOMPARE(errors->messages.size(), 1);
    }

    // With one pendulum chosen a commit writes its entry alone; with no item
    // current it writes nothing.
    void one_pendulum_or_none_data() { rows(with_selector); }
    void one_pendulum_or_none() {
        pick();
        std::vector<QStringList> expected = texts_of_every_pendulum();
        choose(2);
        const QStringList texts = new_texts();
        commit_every_edit(texts);
        expected[2] = texts;
        QCOMPARE(texts_of_every_pendulum(), expected);
        choose(1);  // a pendulum whose pair tab is enabled on every page
        c().selector->setCurrentIndex(-1);
        QStringList sevens;
        for (std::size_t j = 0; j < edits().size(); ++j) sevens << QStringLiteral("7");
        commit_every_edit(sevens);
        QCOMPARE(texts_of_every_pendulum(), expected);
        QVERIFY(errors->messages.isEmpty());
    }

    // 0 or a negative number puts the current number back into the edit and
    // changes nothing else: no redraw, no reset, the selector as it was.
    void a_number_below_one_is_put_back_data() { rows(with_number, {"0", "-3"}); }
    void a_number_below_one_is_put_back() {
        pick();
        QFETCH(QString, text);
        const int n = p->pendulum_count();
        choose(2);
        commit(edits()[0], QStringLiteral("3"));
        p->run_tick();
        const std::vector<double> before = state();
        const QStringList texts = per_pendulum_texts();
        paint_over(c().image);
        commit(c().number, text);
        QCOMPARE(c().number->text(), QString::number(n));
        QCOMPARE(p->pendulum_count(), n);
        QCOMPARE(items_of(c().selector), items_for(n));
        QCOMPARE(c().selector->currentIndex(), 2);
        QCOMPARE(state(), before);
        QCOMPARE(p->steps_taken(), 1);
        QVERIFY(painted_over(c().image));
        choose(2);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(errors->messages.isEmpty());
    }

    // One above the page's most is refused with an error that names the text
    // and the range, the edit shows the number in force again, and nothing
    // else changes: a running page keeps running. The most itself is taken.
    void the_number_is_bounded_data() { rows(with_number); }
    void the_number_is_bounded() {
        pick();
        const int n = p->pendulum_count();
        const int most = most_pendulums(*w, p);
        choose(2);
        start();
        p->run_tick();
        const std::vector<double> before = state();
        const QStringList texts = per_pendulum_texts();
        commit(c().number, QString::number(most + 1));
        const QString range = QStringLiteral("'%1' は 1 から %2 までの範囲にありません");
        QCOMPARE(errors->messages, QStringList{range.arg(most + 1).arg(most)});
        QCOMPARE(c().number->text(), QString::number(n));
        QCOMPARE(p->pendulum_count(), n);
        QCOMPARE(items_of(c().selector), items_for(n));
        QCOMPARE(c().selector->currentIndex(), 2);
        QCOMPARE(state(), before);
        QCOMPARE(p->steps_taken(), 1);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(p->timer()->isActive());
        QCOMPARE(c().start_button->text(), QStringLiteral("Disactive"));
        commit(c().number, QString::number(most));
        QCOMPARE(p->pendulum_count(), most);
        QCOMPARE(c().selector->count(), most + 1);
        QCOMPARE(errors->messages.size(), 1);
    }

    // Whichever allocation of the new system the heap refuses, the commit is
    // refused whole: one plain message; the number, the state, the drawing,
    // the selector and the edits as they were, and every parameter and cache
    // too, so that Reset and a step land where they did; the next attempt
    // succeeds.
    void a_failed_allocation_changes_nothing_data() { rows(with_number); }
    void a_failed_allocation_changes_nothing() {
        pick();
        const int n = p->pendulum_count();
        const int wanted = n + 2;
        choose(3);
        commit_every_edit(new_texts());
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        p->run_tick();
        const std::vector<double> stepped = state();
        const std::vector<double> drawn = candidates();
        const QStringList texts = per_pendulum_texts();
        const QStringList refusal{QStringLiteral("%1 個の振り子に足りるメモリがありません").arg(wanted)};
        int refusals = 0;
        for (int successes = 0; successes < 100; ++successes) {
            errors->messages.clear();
            fail_allocations_after(successes);
            commit(c().number, QString::number(wanted));
            fail_allocations_after(-1);
            if (p->pendulum_count() == wanted) break;
            ++refusals;
            QVERIFY2(errors->messages == refusal, qPrintable(QString::number(successes)));
            QCOMPARE(p->pendulum_count(), n);
            QCOMPARE(state(), stepped);
            QCOMPARE(p->steps_taken(), 1);
            QCOMPARE(candidates(), drawn);
            QCOMPARE(items_of(c().selector), items_for(n));
            QCOMPARE(c().selector->currentIndex(), 3);
            QCOMPARE(c().number->text(), QString::number(n));
            QCOMPARE(per_pendulum_texts(), texts);
            QTest::mouseClick(c().reset_button, Qt::LeftButton);
            p->run_tick();
            QCOMPARE(state(), stepped);
            QCOMPARE(candidates(), drawn);
        }
        QVERIFY(refusals > 0);
        QCOMPARE(p->pendulum_count(), wanted);
        QCOMPARE(items_of(c().selector), items_for(wanted));
        QVERIFY(errors->messages.isEmpty());
        p->run_tick();  // the new system is whole enough to step
        QCOMPARE(p->steps_taken(), 1);
    }

    // A new number, taken on a running page while pendulum #2 with values of
    // its own is current: the selector is refilled with the first item
    // current, the per-pendulum edits keep their texts, the timer keeps
    // running, and Reset has started the new system (drawn, from its initial
    // state at time 0).
    void a_new_number_restarts_the_page_data() { rows(with_number); }
    void a_new_number_restarts_the_page() {
        pick();
        choose(1);
        commit_every_edit(new_texts());
        const QStringList texts = per_pendulum_texts();
        start();
        p->run_tick();
        p->run_tick();
        paint_over(c().image);
        commit(c().number, QStringLiteral("3"));
        QCOMPARE(p->pendulum_count(), 3);
        QCOMPARE(p->dimension(), 6);
        QCOMPARE(items_of(c().selector), items_for(3));
        QCOMPARE(c().selector->currentIndex(), 0);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(p->timer()->isActive());
        QVERIFY(!painted_over(c().image));
        QCOMPARE(p->steps_taken(), 0);
        QCOMPARE(p->time(), 0.0);
        const std::vector<double> started = state();
        QTest::mouseClick(c().reset_button, Qt::LeftButton);
        QCOMPARE(state(), started);
        p->run_tick();
        QCOMPARE(p->steps_taken(), 1);
        QVERIFY(errors->messages.isEmpty());
    }

    // Memory refused while the window is built leaves the variable pages
    // without pendulums: each said so once, and they neither draw nor take a
    // press until a number is committed, which then gives them their system.
    void a_page_that_could_not_be_sized_at_start() {
        w.reset();
        errors->messages.clear();
        fail_allocations_after(9);  // the parallel-quadruple record's nine arrays, then none
        w = std::make_unique<TForm_Ondivar>();
        fail_allocations_after(-1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        int unsized = 0;
        for (page::PageBase* q : pages_of(*w)) {
            p = q;
            if (!c().number || q->pendulum_count() > 0) continue;
            ++unsized;
            bring_to_front(c().image);
            q->run_tick();
            press(centre());
            move(centre() + QPoint(5, 5));
            release(centre());
            commit(c().number, QStringLiteral("3"));
            QCOMPARE(q->pendulum_count(), 3);
            QCOMPARE(c().selector->count(), 4);
            q->run_tick();
            QCOMPARE(q->steps_taken(), 1);
        }
        QCOMPARE(unsized, 3);
        QCOMPARE(errors->messages.size(), 3);
        for (const QString& m : errors->messages) QVERIFY2(m.endsWith(QStringLiteral("個の振り子に足りるメモリがありません")), qPrintable(m));
    }
};

QTEST_MAIN(TestPages)
#include "test_pages.moc"
