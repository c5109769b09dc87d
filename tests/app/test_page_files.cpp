// SPDX-License-Identifier: GPL-3.0-or-later
// Setups, runs and pictures through the window: a saved setup opens to the
// same page bit for bit on every page in both forms, with one pendulum and
// with many; a broken file is refused with its message and changes nothing;
// a file of another page opens there and brings it to the front; the CSV of
// a run holds exactly the states the page stepped through; the headless
// runner lands where the page's own ticks do; pictures are written as PNG
// and SVG; Ctrl+O and Ctrl+S ask for their files.
#include "shell/gui_test_support.h"

#include "files/csv.h"
#include "files/setup.h"
#include "runner/simulation.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string json_of(const page::PageBase* p) { return files::setup_to_json(p->setup()); }

// The CSV ondivar-run writes of the setup run for `steps` steps, a row each.
QByteArray runner_csv(const files::Setup& setup, long long steps) {
    runner::Simulation run(setup);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    files::CsvWriter writer(buffer, "run", run.number(), run.form());
    run.run(steps, 1, [&](double t, const double* state, double energy) { writer.row(t, state, energy); });
    writer.flush();
    return buffer.data();
}

// The CSV of what the history holds now.
QByteArray history_csv(const views::History& h) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    files::write_csv_rows(buffer, "run", h.dimension() / 2, h.hamilton() ? files::Form::Hamilton : files::Form::Lagrange,
                          h.size(), [&h](std::size_t i) {
                              const views::History::Entry e = h.sample(i);
                              return files::CsvSample{e.t, e.state.data(), e.energy};
                          });
    return buffer.data();
}

// Everything in a folder, hidden files included.
QStringList files_in(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

struct Recorder : page::SampleSink {
    std::vector<std::vector<double>> states;
    std::vector<double> times;
    void take(const page::Sample& s) override {
        states.emplace_back(s.state.begin(), s.state.end());
        times.push_back(s.t);
    }
};

}  // namespace

class TestPageFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;
    QTemporaryDir dir;

    void answer_open(const QString& path) {
        w->page_files->ask_open = [path](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(path);
        };
    }
    void answer_save(const QString& path) {
        w->page_files->ask_save = [path](QWidget*, const QString&, const QString&, const QString&) {
            return std::optional<QString>(path);
        };
    }

    void rows() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("number");
        TForm_Ondivar probe;
        const std::vector<page::PageBase*> pages = pages_of(probe);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QString name = pages[i]->controls().image->objectName().mid(6);
            for (int form : {0, 1}) {
                const char* f = form ? "Hamilton" : "Lagrange";
                QTest::addRow("%s %s", qPrintable(name), f) << static_cast<int>(i) << form << 0;
                if (!pages[i]->controls().number) continue;
                for (int n : {1, 300}) QTest::addRow("%s %s %d", qPrintable(name), f, n) << static_cast<int>(i) << form << n;
            }
        }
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

    // A page in motion with a parameter and the integrator of its own is
    // saved; after more changes, opening the file gives the saved page back
    // bit for bit: record, clock, form, integrator, wait and scale.
    void save_then_open_data() { rows(); }
    void save_then_open() {
        QFETCH(int, index);
        QFETCH(int, form);
        QFETCH(int, number);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        bring_to_front(p->controls().image);
        if (number > 0) commit(p->controls().number, QString::number(number));
        choose(p->controls().equations, form);
        commit(p->controls().gravity, QStringLiteral("9.5"));
        commit(p->controls().scale, QStringLiteral("0.75"));
        p->choose_integrator(IntegratorKind::Fehlberg78);
        p->set_tolerance(1e-7);
        start_by_hand(*p);
        for (int i = 0; i < 25; ++i) p->run_tick();
        const std::string saved = json_of(p);
        const QString path = dir.filePath(QStringLiteral("page%1.json").arg(index));
        answer_save(path);
        w->page_files->Action_SaveSetupTriggered(p);
        QCOMPARE(contents(path).toStdString(), saved);
        QCOMPARE(w->page_files->folder(), QFileInfo(path).absolutePath());  // the dialogs start there next

        commit(p->controls().gravity, QStringLiteral("3"));
        commit(p->controls().scale, QStringLiteral("2"));
        p->choose_integrator(IntegratorKind::RungeKutta4);
        for (int i = 0; i < 5; ++i) p->run_tick();
        QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);
        w->PageControl_Ondivar->setCurrentIndex(0);
        QVERIFY(json_of(p) != saved);

        answer_open(path);
        w->page_files->Action_OpenSetupTriggered();
        QCOMPARE(json_of(p), saved);
        QCOMPARE(w->PageControl_Ondivar->currentWidget(), p->tab());
        QCOMPARE(p->controls().gravity->text(), QStringLiteral("9.5"));
        QCOMPARE(p->controls().scale->text(), QStringLiteral("0.75"));
        QCOMPARE(p->controls().equations->currentIndex(), form);
        QVERIFY(w->views_of(p).integrators->actions()[2]->isChecked());
        if (p->controls().number) QCOMPARE(p->controls().number->text(), QString::number(p->pendulum_count()));
        QVERIFY(p->timer()->isActive());
        p->run_tick();  // it goes on from where it stood
        QCOMPARE(p->steps_taken(), 26);
        QVERIFY(errors->messages.isEmpty());
    }

    // A broken file is refused whole with a message naming the file and the
    // key; the page is as it was. Opening a file of another page brings that
    // page to the front.
    void a_broken_file_changes_nothing() {
        bring_to_front(w->Image_CMP);
        const std::string before = json_of(&w->cmp);
        std::string text = before;
        const std::size_t at = text.find("\"mass\": [");
        QVERIFY(at != std::string::npos);
        text.insert(at + 9, "1, ");  // one mass too many
        const QString path = dir.filePath(QStringLiteral("broken.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        f.close();
        answer_open(path);
        guarded([&] { w->page_files->Action_OpenSetupTriggered(); });
        QCOMPARE(errors->messages.size(), 1);
        QVERIFY2(errors->messages[0].contains(path) && errors->messages[0].contains(QStringLiteral("\"mass\"")),
                 qPrintable(errors->messages[0]));
        QCOMPARE(json_of(&w->cmp), before);

        errors->messages.clear();
        const QString dp = dir.filePath(QStringLiteral("dp.json"));
        files::write_setup_file(dp, static_cast<page::PageBase&>(w->dp).setup());
        answer_open(dp);
        w->page_files->Action_OpenSetupTriggered();
        QCOMPARE(w->PageControl_Ondivar->currentWidget(), w->dp.tab());
        QVERIFY(errors->messages.isEmpty());
    }

    // A setup that passes every check but whose picture cannot be drawn at
    // the page's size is refused whole, naming the file: the page keeps its
    // record, wait and integrator, the tab in front stays in front, and the
    // dialogs' folder stays where it was.
    void an_undrawable_setup_changes_nothing_data() {
        QTest::addColumn<QString>("was");
        QTest::addColumn<QString>("becomes");
        QTest::newRow("a rod 1e12 long") << "\"length\": [1, 1]" << "\"length\": [1e12, 1]";
        QTest::newRow("a zoom of 1e300") << "\"scale\": 1," << "\"scale\": 1e300,";
    }
    void an_undrawable_setup_changes_nothing() {
        QFETCH(QString, was);
        QFETCH(QString, becomes);
        bring_to_front(w->Image_CMP);
        const std::string before = json_of(&w->dp);
        const QString folder = w->page_files->folder();
        QString text = QString::fromStdString(before);
        for (const auto& [from, to] : {std::pair{was, becomes}, {QStringLiteral("\"wait\": 10,"), QStringLiteral("\"wait\": 77,")},
                                       {QStringLiteral("\"rk4\""), QStringLiteral("\"dopri5\"")}}) {
            QVERIFY2(text.contains(from), qPrintable(from));
            text.replace(from, to);
        }
        const QString path = dir.filePath(QStringLiteral("undrawable.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        answer_open(path);
        guarded([&] { w->page_files->Action_OpenSetupTriggered(); });
        QCOMPARE(errors->messages.size(), 1);
        QVERIFY2(errors->messages[0].startsWith(QStringLiteral("'%1' を開けません: 図を描けません: ").arg(path)),
                 qPrintable(errors->messages[0]));
        QCOMPARE(json_of(&w->dp), before);
        QCOMPARE(w->dp.timer()->interval(), 10);
        QCOMPARE(w->dp.integrator().kind, IntegratorKind::RungeKutta4);
        QCOMPARE(w->PageControl_Ondivar->currentWidget(), w->cmp.tab());
        QCOMPARE(w->page_files->folder(), folder);
    }

    // The exported run is the states the page stepped through since its
    // Reset, each number as it was, and their times.
    void the_csv_holds_the_run() {
        page::PageBase* p = &w->cmrp;
        bring_to_front(w->Image_CMRP);
        commit(w->Edit_CMRPNumber, QStringLiteral("3"));
        choose(w->ComboBox_CMRPdvdt, 1);
        Recorder recorder;
        p->add_sink(&recorder);
        start_by_hand(*p);
        for (int i = 0; i < 40; ++i) p->run_tick();
        p->remove_sink(&recorder);
        const QString path = dir.filePath(QStringLiteral("run.csv"));
        answer_save(path);
        w->page_files->Action_ExportRunTriggered(p);
        QVERIFY(errors->messages.isEmpty());
        const QList<QByteArray> lines = contents(path).split('\n');
        QCOMPARE(lines[0], QByteArray("t,theta_1,theta_2,theta_3,p_1,p_2,p_3,energy\r"));
        // The sink was given the state as it stood (after the wait's commit)
        // and then every step; the history holds the run since the Reset.
        QCOMPARE(lines.size() - 2, static_cast<int>(recorder.states.size()));
        for (std::size_t k = 0; k < recorder.states.size(); ++k) {
            const QList<QByteArray> cells = lines[static_cast<int>(k) + 1].trimmed().split(',');
            QCOMPARE(cells.size(), 8);
            QCOMPARE(std::strtod(cells[0].constData(), nullptr), recorder.times[k]);
            for (int j = 0; j < 6; ++j)
                QCOMPARE(std::strtod(cells[j + 1].constData(), nullptr), recorder.states[k][static_cast<std::size_t>(j)]);
        }
    }

    // A run past the history's memory bound (300 samples here) spills to
    // disk, and its export holds the whole run since the Reset: the very
    // file ondivar-run writes of the setup the Reset left.
    void an_export_past_the_memory_bound_holds_the_whole_run() {
        page::PageBase* p = &w->dp;
        bring_to_front(w->Image_DP);
        QTemporaryDir spill;
        views::History& h = w->views_of(p).samples;
        h.set_bounds(views::History::kDefaultCapacity, 300 * views::History::bytes_per_sample(4), 1 << 20, spill.path());
        start_by_hand(*p);
        QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);  // the bounds hold from here
        const files::Setup setup = p->setup();
        for (int i = 0; i < 5'000; ++i) p->run_tick();
        QVERIFY(h.spilling());
        QCOMPARE(h.first_number(), 0u);
        QCOMPARE(h.size(), 5'001u);
        QVERIFY(h.memory_bytes() < 2 * 300 * views::History::bytes_per_sample(4));
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        answer_save(path);
        w->page_files->Action_ExportRunTriggered(p);
        w->page_files->finish_export();
        QVERIFY(errors->messages.isEmpty());
        QCOMPARE(contents(path), runner_csv(setup, 5'000));
    }

    // An export that goes on in the background writes the run as it stood
    // when it began while the page runs on over it (its ring coming round,
    // its chunks spilled); Cancel leaves no file at all; a second export
    // waits for the first.
    void an_export_in_the_background_and_its_cancel() {
        page::PageBase* p = &w->cmp;
        bring_to_front(w->Image_CMP);
        QTemporaryDir spill;
        views::History& h = w->views_of(p).samples;
        h.set_bounds(views::History::kDefaultCapacity, 200 * views::History::bytes_per_sample(p->dimension()), 1 << 22,
                     spill.path());
        start_by_hand(*p);
        QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);
        for (int i = 0; i < 1'000; ++i) p->run_tick();
        const QByteArray expected = history_csv(h);
        w->page_files->export_wait = std::chrono::milliseconds(0);
        const QString path = dir.filePath(QStringLiteral("background.csv"));
        answer_save(path);
        w->page_files->Action_ExportRunTriggered(p);
        QProgressDialog* progress = w->page_files->export_progress();
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        guarded([&] { w->page_files->Action_ExportRunTriggered(p); });  // one at a time
        QCOMPARE(errors->messages.size(), 1);
        QVERIFY(errors->messages[0].contains(QStringLiteral("まだ終わっていません")));
        errors->messages.clear();
        for (int i = 0; i < 2'000; ++i) p->run_tick();  // the window runs on
        QCOMPARE(p->steps_taken(), 3'000);
        w->page_files->finish_export();
        QVERIFY(!w->page_files->export_progress());
        QVERIFY(errors->messages.isEmpty());
        QCOMPARE(contents(path), expected);

        const QString cancelled = dir.filePath(QStringLiteral("cancelled.csv"));
        answer_save(cancelled);
        const QStringList before = files_in(dir.path());
        w->page_files->Action_ExportRunTriggered(p);
        QVERIFY(w->page_files->export_progress());
        QPushButton* cancel = w->page_files->export_progress()->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        w->page_files->finish_export();
        QVERIFY(!QFile::exists(cancelled));
        QCOMPARE(files_in(dir.path()), before);  // no temporary file left either
        QVERIFY(errors->messages.isEmpty());
    }

    // A history that lost its oldest samples, past its bounds or because its
    // spill could not be written, is exported as it is, and the message
    // names the span of time the file holds.
    void an_export_of_a_capped_history_names_its_span_data() {
        QTest::addColumn<bool>("spill_fails");
        QTest::newRow("past the bound") << false;
        QTest::newRow("the spill cannot be written") << true;
    }
    void an_export_of_a_capped_history_names_its_span() {
        QFETCH(bool, spill_fails);
        page::PageBase* p = &w->dp;
        bring_to_front(w->Image_DP);
        QTemporaryDir spill;
        QFile blocker(spill.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        views::History& h = w->views_of(p).samples;
        if (spill_fails)
            h.set_bounds(views::History::kDefaultCapacity, 400 * views::History::bytes_per_sample(4), 1 << 20,
                         spill.filePath(QStringLiteral("file/spill")));
        else
            h.set_bounds(1'000, views::History::kDefaultBudget, 0);
        start_by_hand(*p);
        QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);
        for (int i = 0; i < 3'000; ++i) p->run_tick();
        QCOMPARE(h.spill_failed(), spill_fails);
        QVERIFY(h.first_number() > 0);
        const QByteArray expected = history_csv(h);
        const QString path = dir.filePath(QStringLiteral("capped.csv"));
        answer_save(path);
        guarded([&] { w->page_files->Action_ExportRunTriggered(p); });
        w->page_files->finish_export();
        QCOMPARE(contents(path), expected);
        QCOMPARE(errors->messages.size(), 1);
        const QString span = QStringLiteral("t = %1 から t = %2 まで")
                                 .arg(QString::number(h.sample(0).t, 'g', 10), QString::number(h.sample(h.size() - 1).t, 'g', 10));
        QVERIFY2(errors->messages[0].contains(path) && errors->messages[0].contains(span) &&
                     errors->messages[0].contains(spill_fails ? QStringLiteral("キャッシュフォルダ") : QStringLiteral("上限")),
                 qPrintable(errors->messages[0]));
    }

    // Each page's default setup run headless for 500 steps lands where 500
    // ticks of the page land, bit for bit, with each integrator.
    void the_runner_lands_where_the_page_does_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("integrator");
        const std::span<const sim::System> systems = sim::systems();
        for (std::size_t i = 0; i < systems.size(); ++i)
            for (IntegratorKind kind :
                 {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78})
                QTest::addRow("%s %s", std::string(systems[i].key).c_str(), integrator_key(kind))
                    << static_cast<int>(i) << static_cast<int>(kind);
    }
    void the_runner_lands_where_the_page_does() {
        QFETCH(int, index);
        QFETCH(int, integrator);
        const auto kind = static_cast<IntegratorKind>(integrator);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        p->choose_integrator(kind);
        p->set_tolerance(1e-8);
        runner::Simulation headless(p->setup());
        headless.run(500, 500, [](double, const double*, double) {});
        start_by_hand(*p);
        for (int i = 0; i < 500; ++i) p->run_tick();
        QVERIFY(errors->messages.isEmpty());
        QCOMPARE(entries(headless.state(), headless.dimension()), entries(p->current_state(), p->dimension()));
        QCOMPARE(headless.time(), p->time());
    }

    // The picture as PNG, the same figure as SVG vectors.
    void the_picture_is_saved() {
        bring_to_front(w->Image_DP);
        for (const char* name : {"dp.png", "dp.svg"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            answer_save(path);
            w->page_files->Action_SavePictureTriggered(&w->dp);
            const QByteArray bytes = contents(path);
            if (path.endsWith(".png")) {
                QImage read;
                QVERIFY(read.loadFromData(bytes, "PNG"));
                QCOMPARE(read.size(), w->Image_DP->picture().size());
            } else {
                QVERIFY(bytes.contains("<svg"));
                QVERIFY(bytes.contains("<polyline"));
                QCOMPARE(bytes.count("<circle"), 2);  // the two bobs
                QVERIFY(bytes.trimmed().endsWith("</svg>"));
            }
        }
        answer_save(dir.filePath(QStringLiteral("no/such/folder/dp.png")));
        guarded([&] { w->page_files->Action_SavePictureTriggered(&w->dp); });
        QCOMPARE(errors->messages.size(), 1);
        QVERIFY(errors->messages[0].contains(QStringLiteral("に保存できません")));
    }

    // Ctrl+O asks for a setup to open; Ctrl+S saves the page in front.
    void the_shortcuts() {
        int asked = 0;
        w->page_files->ask_open = [&](QWidget*, const QString&, const QString&, const QString&) {
            ++asked;
            return std::optional<QString>();
        };
        QString offered;
        w->page_files->ask_save = [&](QWidget*, const QString&, const QString& suggested, const QString&) {
            offered = suggested;
            return std::optional<QString>();
        };
        bring_to_front(w->Image_SQRP);
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(offered.endsWith(QStringLiteral("sqrp.json")), qPrintable(offered));
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestPageFiles)
#include "test_page_files.moc"
