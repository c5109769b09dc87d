// SPDX-License-Identifier: GPL-3.0-or-later
// The integrator entries of each page's context menu: each page's choice is
// its own and stays through Reset and changes of form and number; an
// adaptive integrator still advances one page step a tick and forgets its
// substep at every restart, commit and drag; the tolerance is refused unless
// it is a positive number, and its dialog shows it as the files write it; a
// page step that cannot be completed stops the page with its message; the
// readout names the integrator; the manuals and About name every entry.
#include "numeric/rk4.h"
#include "shell/gui_test_support.h"

#include <QActionGroup>
#include <QFile>
#include <QMenu>

#include <cmath>

class TestPageMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    static void pick_integrator(PageViews& v, IntegratorKind kind) {
        v.integrators->actions()[static_cast<int>(kind)]->trigger();
    }
    void answer(PageViews& v, std::optional<QString> text) {
        v.ask_tolerance = [text](QWidget*, const QString&) { return text; };
        v.tolerance_entry->trigger();
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window();
        QVERIFY(w);
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void the_entries() {
        PageViews& v = w->views_of(&w->dp);
        QCOMPARE(v.integrator_menu->title(), QStringLiteral("Integrator"));
        QStringList texts;
        for (QAction* a : v.integrator_menu->actions())
            if (!a->isSeparator()) texts << a->text();
        QCOMPARE(texts, (QStringList{"Runge-Kutta 4, fixed step", "Dormand-Prince 5(4), adaptive",
                                     "Fehlberg 7(8), adaptive", "Tolerance..."}));
        QVERIFY(v.integrators->actions()[0]->isChecked());
        QVERIFY(v.integrators->isExclusive());
        QCOMPARE(w->dp.integrator().tolerance, 1e-9);
    }

    // The choice belongs to its page and outlives Reset, the form and the
    // number.
    void the_choice_is_the_pages_own() {
        pick_integrator(w->views_of(&w->cmp), IntegratorKind::Fehlberg78);
        QCOMPARE(w->cmp.integrator().kind, IntegratorKind::Fehlberg78);
        for (page::PageBase* p : pages_of(*w))
            if (p != &w->cmp) QCOMPARE(p->integrator().kind, IntegratorKind::RungeKutta4);
        bring_to_front(w->Image_CMP);
        QTest::mouseClick(w->Button_CMPReset, Qt::LeftButton);
        choose(w->ComboBox_CMPdvdt, 1);
        commit(w->Edit_CMPNumber, QStringLiteral("4"));
        QCOMPARE(w->cmp.integrator().kind, IntegratorKind::Fehlberg78);
        QVERIFY(w->views_of(&w->cmp).integrators->actions()[2]->isChecked());
        QVERIFY(errors->messages.isEmpty());
    }

    // A tick of Dormand-Prince moves the clock by one page step, in
    // substeps, to the state fixed-step ticks reach with a tenth of the
    // step; the substep is forgotten by a commit, a drag and Reset.
    void an_adaptive_tick_is_one_page_step() {
        page::PageBase* p = &w->dp;
        bring_to_front(w->Image_DP);
        PageViews& v = w->views_of(p);
        pick_integrator(v, IntegratorKind::DormandPrince54);
        start_by_hand(*p);
        for (int i = 0; i < 100; ++i) p->run_tick();
        QCOMPARE(p->steps_taken(), 100);
        QCOMPARE(p->time(), 100 * 0.01);
        QVERIFY(p->adaptive_memory().substeps >= 1);
        QVERIFY(p->adaptive_memory().substep > 0);
        const std::vector<double> adaptive = entries(p->current_state(), p->dimension());

        DPSystem fine;
        std::vector<double> y(fine.initial, fine.initial + 4), next(4);
        for (int i = 0; i < 1000; ++i) {
            rk4_step(&fine, 0.001, 4, dp_dvdt_lagrange, i * 0.001, y.data(), next.data());
            y = next;
        }
        for (std::size_t j = 0; j < 4; ++j) QVERIFY(std::fabs(adaptive[j] - y[j]) < 1e-8);

        commit(w->Edit_DP1Friction, QStringLiteral("0.01"));
        QCOMPARE(p->adaptive_memory().substep, 0.0);
        p->run_tick();
        QVERIFY(p->adaptive_memory().substep > 0);
        const QPoint bob = at(w->dp.system.bob2_pos);
        QTest::mousePress(w->Image_DP, Qt::LeftButton, {}, bob);
        QTest::mouseMove(w->Image_DP, bob + QPoint(5, 0));
        QTest::mouseRelease(w->Image_DP, Qt::LeftButton, {}, bob + QPoint(5, 0));
        QCOMPARE(p->adaptive_memory().substep, 0.0);
        p->run_tick();
        QVERIFY(p->adaptive_memory().substep > 0);
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        QCOMPARE(p->adaptive_memory().substep, 0.0);
        QVERIFY(errors->messages.isEmpty());
    }

    // Text that is not a number, zero and a negative tolerance are refused
    // and nothing changes; a cancelled dialog changes nothing either.
    void the_tolerance_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("taken") << "1e-6" << QString() << 1e-6;
        QTest::newRow("not a number") << "abc" << real_error("abc") << 1e-9;
        QTest::newRow("zero") << "0" << "'0' は 0 より大きく 1 以下の数ではありません" << 1e-9;
        QTest::newRow("negative") << "-1e-3" << "'-0.001' は 0 より大きく 1 以下の数ではありません" << 1e-9;
        QTest::newRow("above one") << "2" << "'2' は 0 より大きく 1 以下の数ではありません" << 1e-9;
    }
    void the_tolerance() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(double, tolerance);
        PageViews& v = w->views_of(&w->drp);
        answer(v, std::nullopt);
        QCOMPARE(w->drp.integrator().tolerance, 1e-9);
        answer(v, text);
        QCOMPARE(errors->messages, message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(w->drp.integrator().tolerance, tolerance);
        QCOMPARE(w->dp.integrator().tolerance, 1e-9);
    }

    // The dialog shows the tolerance as the setup files write it, and what
    // it shows, taken as it stands, keeps the tolerance bit for bit.
    void the_tolerance_dialog_shows_the_files_form_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the default") << QString() << "1e-09";
        QTest::newRow("a fraction") << "2.5e-10" << "2.5e-10";
        QTest::newRow("a third") << "0.3333333333333333" << "0.3333333333333333";
        QTest::newRow("one") << "1" << "1";
    }
    void the_tolerance_dialog_shows_the_files_form() {
        QFETCH(QString, taken);
        QFETCH(QString, shown);
        PageViews& v = w->views_of(&w->cmp);
        if (!taken.isEmpty()) answer(v, taken);
        const double tolerance = w->cmp.integrator().tolerance;
        QString seen;
        v.ask_tolerance = [&seen](QWidget*, const QString& current) {
            seen = current;
            return std::optional<QString>(current);
        };
        v.tolerance_entry->trigger();
        QCOMPARE(seen, shown);
        QVERIFY(w->cmp.integrator().tolerance == tolerance);  // exactly
        QVERIFY(errors->messages.isEmpty());
    }

    // Every entry of every page picture's menu, the integrator submenu's
    // included, is named in both manual pages and in About.html (read from
    // the source tree, the tests' working directory).
    void the_documents_name_every_entry_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("ondivar(1)") << "data/ondivar.1.in";
        QTest::newRow("ondivar-run(1)") << "data/ondivar-run.1.in";
        QTest::newRow("About") << "About.html";
    }
    void the_documents_name_every_entry() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll())
                                 .replace(QStringLiteral("\\-"), QStringLiteral("-"))
                                 .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                                 .simplified();
        for (page::PageBase* p : pages_of(*w)) {
            QStringList entries;
            std::vector<QMenu*> menus{p->view_menu};
            for (std::size_t m = 0; m < menus.size(); ++m)
                for (QAction* a : menus[m]->actions()) {
                    if (a->menu()) menus.push_back(a->menu());
                    if (!a->isSeparator()) entries << a->text();
                }
            QVERIFY(!entries.isEmpty());
            for (const QString& entry : entries) QVERIFY2(text.contains(entry), qPrintable(path + ": " + entry));
        }
    }

    // Both manual pages tell the option that chooses the messages' language
    // and its two values.
    void the_manuals_tell_the_language_option() {
        for (const char* path : {"data/ondivar.1.in", "data/ondivar-run.1.in"}) {
            QFile file(QString::fromUtf8(path));
            QVERIFY2(file.open(QIODevice::ReadOnly), path);
            const QString text = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
            for (const char* word : {"--language", "ja | en", "Japanese", "English"})
                QVERIFY2(text.contains(QLatin1String(word)), qPrintable(QStringLiteral("%1: %2").arg(path, word)));
        }
    }

    // "Show graphs" opens the page's own graph window, titled after the
    // page; closing it stops its strobes. The run is recorded from the start
    // whether the window was opened or not.
    void the_graph_window_opens_and_closes() {
        page::PageBase* p = &w->drp;
        bring_to_front(w->Image_DRP);
        PageViews& v = w->views_of(p);
        QCOMPARE(v.graphs_view->text(), QStringLiteral("Show graphs"));
        start_by_hand(*p);
        for (int i = 0; i < 20; ++i) p->run_tick();
        QCOMPARE(v.samples.size(), std::size_t{21});  // the reset state and 20 steps
        QVERIFY(!v.graph_window());
        v.graphs_view->trigger();
        QVERIFY(v.graph_window() && v.graph_window()->isVisible());
        QVERIFY(v.graph_window()->windowTitle().contains(QStringLiteral("Double Rigid Pendulum")));
        QVERIFY(!w->views_of(&w->dp).graph_window());
        v.graph_window()->set_drive(views::GraphWindow::Drive::Torque);
        QCOMPARE(v.samples.strobe_frequency(), 0.5);
        for (int i = 0; i < 250; ++i) p->run_tick();
        QCOMPARE(v.samples.strobes(), std::size_t{1});  // t = 2 of 2.7
        v.graph_window()->close();
        QVERIFY(!v.graph_window()->isVisible());
        QCOMPARE(v.samples.strobe_frequency(), 0.0);
        v.graphs_view->trigger();
        QVERIFY(v.graph_window()->isVisible());
        QVERIFY(errors->messages.isEmpty());
    }

    // A tolerance no substep can meet: the page stops with the integrator's
    // message, its state kept; the readout names the integrator in use.
    void a_page_step_that_cannot_be_completed_stops_the_page() {
        page::PageBase* p = &w->dp;
        bring_to_front(w->Image_DP);
        PageViews& v = w->views_of(p);
        v.energy_view->trigger();
        pick_integrator(v, IntegratorKind::DormandPrince54);
        start_by_hand(*p);
        p->run_tick();
        p->run_redraw();
        QVERIFY2(v.readout.text().contains(QStringLiteral("Dormand-Prince 5(4), adaptive: ")),
                 qPrintable(v.readout.text()));
        answer(v, QStringLiteral("1e-300"));
        const std::vector<double> before = entries(p->current_state(), p->dimension());
        p->run_tick();
        QCOMPARE(errors->messages.size(), 1);
        QVERIFY(!p->timer()->isActive());
        QCOMPARE(entries(p->current_state(), p->dimension()), before);
        pick_integrator(v, IntegratorKind::RungeKutta4);
        p->run_redraw();
        QVERIFY2(v.readout.text().contains(QStringLiteral("Runge-Kutta 4, fixed step")), qPrintable(v.readout.text()));
    }
};

QTEST_MAIN(TestPageMenu)
#include "test_page_menu.moc"
