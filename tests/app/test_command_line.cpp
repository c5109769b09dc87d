// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as the program sees it: what starts the window, what
// prints and ends it with which status and on which stream. The program
// parses before it has an application object; main() below does one parse
// then too, and the cases compare it with the same parse made under the
// QCoreApplication that Qt Test runs in.
#include "app/command_line.h"
#include "app/window_state.h"
#include "messages/messages.h"
#include "shell/guard.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// The parses made before the application object existed.
app::CommandLine help_before_app;
// Filled in main before Qt Test starts, so the cases that read these depend on this program's own
// main.
app::CommandLine version_before_app;
app::CommandLine bad_option_before_app;

// Stands first in the lists as argv[0] does. The expected messages say plain ondivar, so the path
// given here must not leak into them.
const QString program = QStringLiteral("/usr/bin/ondivar");

}  // namespace

// Qt Test runs init and cleanup around each test function, once for every data row, and feeds a
// function from the slot of the same name ending in _data. Most cases pair such a table with a
// short body that parses and compares. The message language is global to the program, so a case
// that changes it must put Japanese back, which the other expected texts rely on.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Takes over the error reporter for one case and keeps the old one for cleanup. The lambda
    // holds this, so it must not stay installed after the test object is gone.
    void init() { recorder_ = set_error_reporter([this](const QString& m) { errors_ << m; }); }
    void cleanup() {
        // Put back before the check, because QVERIFY2 returns from the function when it fails. An
        // error reported during a case makes that case fail here, even if its own comparisons
        // passed.
        set_error_reporter(std::move(recorder_));
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(u'\n')));
    }

    void starts_the_window_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("page");  // -1: none
        QTest::addColumn<QString>("setup");
        // Even a list without the program's name must parse and start the window.
        QTest::addRow("nothing") << QStringList{} << -1 << QString();
        QTest::addRow("program only") << QStringList{program} << -1 << QString();
        // The order is the page numbering: the loop index is the expected page, so cmp must give
        // 4. A new page needs its key here, the count in the loop, and the page lists in the
        // expected messages below.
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
        // Everything after -- is a plain argument, so --page here is a file name and asks for no
        // value.
        QTest::addRow("a file named like an option after --")
            << QStringList{program, "--", "--page"} << -1 << "--page";
        // Options meant for Qt must not be refused as unknown. The value offscreen must be skipped
        // along with its option, or it would be taken as the setup file and x.json as one too
        // many.
        QTest::addRow("Qt's -platform and its value pass")
            << QStringList{program, "-platform", "offscreen", "x.json"} << -1 << "x.json";
        // -reverse has no value, so the -p that follows must still be read as an option, giving
        // page 2.
        QTest::addRow("Qt's --style=, -reverse pass")
            << QStringList{program, "--style=Fusion", "-reverse", "-p", "sqrp"} << 2 << QString();
    }
    void starts_the_window() {
        QFETCH(QStringList, arguments);
        QFETCH(int, page);
        QFETCH(QString, setup);
        const app::CommandLine line = app::parse_command_line(arguments);
        // Must come before the two comparisons, since reading through an empty optional is
        // undefined. On failure it shows the refusal text.
        QVERIFY2(line.options.has_value(), qPrintable(line.exit.text));
        // Page 0 is a real page, dp, so the absence of a page has to be an empty optional and not
        // a number.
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
        // Closing line of a refusal in Japanese. ends_the_program spells it out again for its
        // check of the ending.
        const QString hint = QStringLiteral("'ondivar --help' で使い方を表示します\n");
        QTest::addRow("--help") << QStringList{program, "--help"} << 0 << false << usage;
        QTest::addRow("-h") << QStringList{program, "-h"} << 0 << false << usage;
        // Help wins over the bad page name: status 0, and the usage on standard output.
        QTest::addRow("--help before a bad page") << QStringList{program, "--help", "--page", "x"} << 0 << false
                                                  << usage;
        QTest::addRow("--version") << QStringList{program, "--version"} << 0 << false << version;
        QTest::addRow("-v") << QStringList{program, "-v"} << 0 << false << version;
        // Qt's words in a sentence of ours (without Qt's translations here).
        QTest::addRow("unknown option") << QStringList{program, "--speed", "2"} << 1 << true
                                        << "ondivar: コマンドラインが正しくありません (Unknown option 'speed')\n";
        QTest::addRow("unknown short option") << QStringList{program, "-x"} << 1 << true
                                              << "ondivar: コマンドラインが正しくありません (Unknown option 'x')\n";
        // The other way round from help with a bad page: an unknown option beats --version, so
        // nothing is printed as a success. Only the hint is looked for here.
        QTest::addRow("unknown option beside --version") << QStringList{program, "--version", "--nope"} << 1
                                                         << true << hint;
        QTest::addRow("--page without its value")
            << QStringList{program, "--page"} << 1 << true
            << "ondivar: コマンドラインが正しくありません (Missing value after '--page')\n";
        QTest::addRow("--language without its value")
            << QStringList{program, "--language"} << 1 << true
            << "ondivar: コマンドラインが正しくありません (Missing value after '--language')\n";
        // Every page key is listed in the message, in the order of the page numbers.
        QTest::addRow("--page with a name of no page")
            << QStringList{program, "--page", "about"} << 1 << true
            << "ondivar: 'about' はページの名前ではありません (dp, drp, sqrp, smrp, cmp, cmrp)\n";
        // Page names are matched by case, so DP is not dp.
        QTest::addRow("--page in capitals") << QStringList{program, "--page=DP"} << 1 << true
                                            << "ondivar: 'DP' はページの名前ではありません (dp, drp, sqrp, "
                                               "smrp, cmp, cmrp)\n";
        // The first plain argument is the setup file, and the message names the second.
        QTest::addRow("two setup files") << QStringList{program, "a.json", "b.json"} << 1 << true
                                         << "ondivar: 余分な引数 'b.json' があります\n";
        // The message must name b.json. If the value of --platform were counted as an argument,
        // offscreen would be the extra one.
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
        // An empty options is how the parse says that the program should end, and only then do the
        // exit fields matter.
        QVERIFY(!line.options.has_value());
        QCOMPARE(line.exit.status, status);
        QCOMPARE(line.exit.to_stderr, to_stderr);
        // Looks for a part, not the whole, since the help goes on far beyond its usage line.
        QVERIFY2(line.exit.text.contains(text), qPrintable(line.exit.text));
        // Refusals, which go to standard error, must finish with the hint. Help and version are
        // not held to this.
        if (to_stderr) QVERIFY(line.exit.text.endsWith(QStringLiteral("'ondivar --help' で使い方を表示します\n")));
    }

    // The help names every option and page and the exit status, and is the
    // same with or without an application object.
    void help_lists_options_and_pages() {
        const app::CommandLine line = app::parse_command_line({program, "--help"});
        // Each word is also the failure message, so a failing run names the one that is absent
        // from the help.
        for (const char* word : {"--help", "--version", "--page <page>", "dp (double pendulum)", "cmrp",
                                 "setup", "Exit status: 0, or 1", "--language <ja|en>", "en (English)"})
            QVERIFY2(line.exit.text.contains(QLatin1String(word)), word);
        QCOMPARE(help_before_app.exit.text, line.exit.text);
        // Qt's own help text puts executable_name where the program's name belongs when no
        // application object exists. The comparison above makes this check hold for the early
        // parse as well.
        QVERIFY(!line.exit.text.contains(QLatin1String("executable_name")));
    }

    void same_without_an_application_object() {
        // Checked against fixed text, while the bad option below is checked against the same parse
        // made now, under the application object.
        QCOMPARE(version_before_app.exit.text, QStringLiteral("ondivar ") + app::version() + u'\n');
        QCOMPARE(bad_option_before_app.exit.status, 1);
        QCOMPARE(bad_option_before_app.exit.text,
                 app::parse_command_line({program, "--bogus"}).exit.text);
    }

    // --language takes ja or en, the last one given; the options keep it.
    void language_is_taken_data() {
        QTest::addColumn<QStringList>("arguments");
        // The enum travels as an int, which leaves -1 free to mean that no language was given.
        QTest::addColumn<int>("language");  // -1: not given
        QTest::addRow("none") << QStringList{program, "--page", "dp"} << -1;
        QTest::addRow("en") << QStringList{program, "--language", "en"} << int(msg::Language::English);
        QTest::addRow("=ja") << QStringList{program, "--language=ja", "x.json"} << int(msg::Language::Japanese);
        QTest::addRow("the last wins") << QStringList{program, "--language", "en", "--language", "ja"}
                                       << int(msg::Language::Japanese);
    }
    void language_is_taken() {
        QFETCH(QStringList, arguments);
        QFETCH(int, language);
        const app::CommandLine line = app::parse_command_line(arguments);
        QVERIFY2(line.options.has_value(), qPrintable(line.exit.text));
        QCOMPARE(line.options->language,
                 language < 0 ? std::nullopt : std::optional<msg::Language>(msg::Language(language)));
    }

    // A language that is not known is refused in every language, whatever
    // the current one, Japanese first.
    void unknown_language_is_told_in_both() {
        // Runs the same refusal under each known language to show that the text does not depend on
        // the current one.
        for (msg::Language current : msg::kLanguages) {
            msg::set_language(current);
            const app::CommandLine line = app::parse_command_line({program, "--language", "fr"});
            // Set back before the checks, because a failing check leaves the function at once and
            // would leave later cases in the wrong language.
            msg::set_language(msg::Language::Japanese);
            QVERIFY(!line.options);
            QCOMPARE(line.exit.status, 1);
            QVERIFY(line.exit.to_stderr);
            // Compared in full, so the order counts: the Japanese refusal with its hint, then the
            // English one with its own.
            QCOMPARE(line.exit.text, QStringLiteral("ondivar: 'fr' は言語の名前 (ja, en) ではありません\n"
                                                    "'ondivar --help' で使い方を表示します\n"
                                                    "ondivar: 'fr' is not the name of a language (ja, en)\n"
                                                    "'ondivar --help' shows how to use it\n"));
        }
    }

    // In English every refusal is English, the hint included.
    void refusals_in_english_data() {
        QTest::addColumn<QStringList>("arguments");
        // Holds the refusal without the hint, which refusals_in_english adds before it compares
        // the whole text.
        QTest::addColumn<QString>("text");
        QTest::addRow("unknown option") << QStringList{program, "--speed"}
                                        << "ondivar: The command line is wrong (Unknown option 'speed')\n";
        QTest::addRow("no page") << QStringList{program, "--page", "about"}
                                 << "ondivar: 'about' is not the name of a page (dp, drp, sqrp, smrp, cmp, cmrp)\n";
        QTest::addRow("two setup files") << QStringList{program, "a.json", "b.json"}
                                         << "ondivar: There is an extra argument 'b.json'\n";
    }
    void refusals_in_english() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        // English is set only around the parse, as the refusal text is made there. Japanese
        // returns before a check can leave the function.
        msg::set_language(msg::Language::English);
        const app::CommandLine line = app::parse_command_line(arguments);
        msg::set_language(msg::Language::Japanese);
        QVERIFY(!line.options);
        QCOMPARE(line.exit.text, text + QStringLiteral("'ondivar --help' shows how to use it\n"));
    }

    // The language the program starts in: --language, else the settings'
    // (a stored value that names no language counts as none), else Japanese.
    void starting_language_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::addColumn<int>("language");
        const int ja = int(msg::Language::Japanese);
        const int en = int(msg::Language::English);
        QTest::addRow("nothing") << QStringList{program} << QString() << ja;
        QTest::addRow("the settings'") << QStringList{program} << "en" << en;
        QTest::addRow("--language wins") << QStringList{program, "--language", "ja"} << "en" << ja;
        QTest::addRow("--language= wins") << QStringList{program, "--language=en"} << "ja" << en;
        // parse_command_line refuses fr, but choosing the starting language does not stop for it:
        // the stored en is used.
        QTest::addRow("a bad --language counts as none") << QStringList{program, "--language", "fr"} << "en" << en;
        // The text after -- is a file name, so it sets no language, and with nothing stored the
        // result is Japanese.
        QTest::addRow("after --, a setup file") << QStringList{program, "--", "--language=en"} << QString() << ja;
        // Only the short names count: english is not en, so the choice falls to Japanese.
        QTest::addRow("a bad stored value") << QStringList{program} << "english" << ja;
    }
    void starting_language() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stored);
        QFETCH(int, language);
        // A fresh directory for each row keeps the user's settings out and one row's value from
        // reaching the next. It is declared before settings so that it is destroyed after it, as
        // QSettings may still write its file when it goes.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("ondivar.conf")), QSettings::IniFormat);
        // An empty column leaves the key absent, which is a different case from storing an empty
        // value.
        if (!stored.isEmpty()) settings.setValue(QStringLiteral("messages/language"), stored);
        QCOMPARE(app::starting_language(arguments, settings), msg::Language(language));
    }

    // The version is the project's: three numbers.
    void version_is_the_projects() {
        // The anchors make the whole string count: 1.2.3 passes, while 1.2 and 1.2.3-rc1 fail.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(app::version()).hasMatch(),
                 qPrintable(app::version()));
    }

private:
    // The reporter that was in place before init, held until cleanup hands it back.
    ErrorReporter recorder_;
    // Messages reported while a case runs; cleanup expects none.
    QStringList errors_;
};

// Written by hand because QTEST_MAIN would create the application object first. The three parses
// have to stay above QCoreApplication, or the comparisons with them would show nothing. The result
// of qExec becomes the exit status, which is 0 only when no case failed.
int main(int argc, char* argv[]) {
    help_before_app = app::parse_command_line({program, "--help"});
    version_before_app = app::parse_command_line({program, "--version"});
    bad_option_before_app = app::parse_command_line({program, "--bogus"});
    QCoreApplication application(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_command_line.moc"
