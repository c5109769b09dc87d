// SPDX-License-Identifier: GPL-3.0-or-later
// Setups, runs and pictures through the window: a saved setup opens to the
// same page bit for bit on every page in both forms, with one pendulum and
// with many; a broken file is refused with its message and changes nothing;
// a file of another page opens there and brings it to the front; the CSV of
// a run holds exactly the states the page stepped through; the headless
// runner lands where the page's own ticks do; pictures are written as PNG
// and SVG; Ctrl+O and Ctrl+S ask for their files.
#include "shell/gui_test_support.h"

#include "files/setup.h"
#include "runner/simulation.h"

#include <QFile>
#include <QFileInfo>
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
