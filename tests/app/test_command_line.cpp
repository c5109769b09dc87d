// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as the program sees it: what starts the window, what
// prints and ends it with which status and on which stream. The program
// parses before it has an application object; main() below does one parse
// then too, and the cases compare it with the same parse made under the
// QCoreApplication that Qt Test runs in.
#include "app/command_line.h"
#include "shell/guard.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// The parses made before the application object existed.
app::CommandLine help_before_app;
app::CommandLine version_before_app;
app::CommandLine bad_option_before_app;

const QString program = QStringLiteral("/usr/bin/ondivar");

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void init() { recorder_ = set_error_reporter([this](const QString& m) { errors_ << m; }); }
    void cleanup() {
        set_error_reporter(std::move(recorder_));
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(u'\n')));
    }

    void starts_the_window_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("page");  // -1: none
        QTest::addColumn<QString>("setup");
        QTest::addRow("nothing") << QStringList{} << -1 << QString();
        QTest::addRow("program only") << QStringList{program} << -1 << QString();
        const char* keys[] = {"dp", "drp", "sqrp", "smrp", "cmp", "cmrp"};
        for (int i = 0; i < 6; ++i)
            QTest::addRow("--page %s", keys[i]) << QStringList{program, "--page", keys[i]} << i << QString();
        QTest::addRow("--page=cmrp") << QStringList{program, "--page=cmrp"} << 5 << QString();
        QTest::addRow("-p smrp") << QStringList{program, "-p", "smrp"} << 3 << QString();
        QTest::addRow("a later --page wins") << QStringList{program, "--page", "dp", "--page", "cmp"} << 4
                                           << QString();
        QTest::addRow("setup file") << QStringList{program, "runs/chain.json"} << -1 << "runs/chain.json";
        QTest::addRow("setup file and page")
            << QStringList{program, "a b.json", "--page", "drp"} << 1 << "a b.json";
        QTest::addRow("a file named like an option after --")
            << QStringList{program, "--", "--page"} << -1 << "--page";
        QTest::addRow("Qt's -platform and its value pass")
            << QStringList{program, "-platform", "offscreen", "x.json"} << -1 << "x.json";
        QTest::addRow("Qt's --style=, -reverse pass")
            << QStringList{program, "--style=Fusion", "-reverse", "-p", "sqrp"} << 2 << QString();
    }
    void starts_the_window() {
        QFETCH(QStringList, arguments);
        QFETCH(int, page);
        QFETCH(QString, setup);
        const app::CommandLine line = app::parse_command_line(arguments);
        QVERIFY2(line.options.has_value(), qPrintable(line.exit.text));
        QCOMPARE(line.options->page, page < 0 ? std::nullopt : std::optional<int>(page));
        QCOMPARE(line.options->setup_file, setup);
    }

    void ends_the_program_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("to_stderr");
        QTest::addColumn<QString>("text");  // a line of what it prints
        const QString usage = QStringLiteral("Usage: ondivar [options] [setup]\n");
        const QString version = QStringLiteral("ondivar ") + app::version() + u'\n';
        const QString hint = QStringLiteral("'ondivar --help' で使い方を表示します\n");
        QTest::addRow("--help") << QStringList{program, "--help"} << 0 << false << usage;
        QTest::addRow("-h") << QStringList{program, "-h"} << 0 << false << usage;
        QTest::addRow("--help before a bad page") << QStringList{program, "--help", "--page", "x"} << 0 << false
                                                  << usage;
        QTest::addRow("--version") << QStringList{program, "--version"} << 0 << false << version;
        QTest::addRow("-v") << QStringList{program, "-v"} << 0 << false << version;
        QTest::addRow("unknown option") << QStringList{program, "--speed", "2"} << 1 << true
                                        << "ondivar: Unknown option 'speed'.\n";
        QTest::addRow("unknown short option") << QStringList{program, "-x"} << 1 << true
                                              << "ondivar: Unknown option 'x'.\n";
        QTest::addRow("unknown option beside --version") << QStringList{program, "--version", "--nope"} << 1
                                                         << true << hint;
        QTest::addRow("--page without its value") << QStringList{program, "--page"} << 1 << true
                                                  << "ondivar: Missing value after '--page'.\n";
        QTest::addRow("--page with a name of no page")
            << QStringList{program, "--page", "about"} << 1 << true
            << "ondivar: 'about' はページの名前ではありません (dp, drp, sqrp, smrp, cmp, cmrp)\n";
        QTest::addRow("--page in capitals") << QStringList{program, "--page=DP"} << 1 << true
                                            << "ondivar: 'DP' はページの名前ではありません (dp, drp, sqrp, "
                                               "smrp, cmp, cmrp)\n";
        QTest::addRow("two setup files") << QStringList{program, "a.json", "b.json"} << 1 << true
                                         << "ondivar: 余分な引数 'b.json' があります\n";
        QTest::addRow("a Qt option's value is not a setup file")
            << QStringList{program, "a.json", "--platform", "offscreen", "b.json"} << 1 << true
            << "ondivar: 余分な引数 'b.json' があります\n";
    }
    void ends_the_program() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(bool, to_stderr);
        QFETCH(QString, text);
        const app::CommandLine line = app::parse_command_line(arguments);
        QVERIFY(!line.options.has_value());
        QCOMPARE(line.exit.status, status);
        QCOMPARE(line.exit.to_stderr, to_stderr);
        QVERIFY2(line.exit.text.contains(text), qPrintable(line.exit.text));
        if (to_stderr) QVERIFY(line.exit.text.endsWith(QStringLiteral("'ondivar --help' で使い方を表示します\n")));
    }

    // The help names every option and page and the exit status, and is the
    // same with or without an application object.
    void help_lists_options_and_pages() {
        const app::CommandLine line = app::parse_command_line({program, "--help"});
        for (const char* word : {"--help", "--version", "--page <page>", "dp (double pendulum)", "cmrp",
                                 "setup", "Exit status: 0, or 1"})
            QVERIFY2(line.exit.text.contains(QLatin1String(word)), word);
        QCOMPARE(help_before_app.exit.text, line.exit.text);
        QVERIFY(!line.exit.text.contains(QLatin1String("executable_name")));
    }

    void same_without_an_application_object() {
        QCOMPARE(version_before_app.exit.text, QStringLiteral("ondivar ") + app::version() + u'\n');
        QCOMPARE(bad_option_before_app.exit.status, 1);
        QCOMPARE(bad_option_before_app.exit.text,
                 app::parse_command_line({program, "--bogus"}).exit.text);
    }

    // The version is the project's: three numbers.
    void version_is_the_projects() {
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(app::version()).hasMatch(),
                 qPrintable(app::version()));
    }

private:
    ErrorReporter recorder_;
    QStringList errors_;
};

int main(int argc, char* argv[]) {
    help_before_app = app::parse_command_line({program, "--help"});
    version_before_app = app::parse_command_line({program, "--version"});
    bad_option_before_app = app::parse_command_line({program, "--bogus"});
    QCoreApplication application(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_command_line.moc"
