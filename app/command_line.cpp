// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include "app/window_state.h"
#include "files/languages.h"
#include "simulation/registry.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <span>

namespace app {

// Turns the argument list into either the options to start with or a text and status to end with.
// The parse first drops the options meant for Qt, then hands the rest to QCommandLineParser and
// checks help, version, page, language and setup file in that order; the first check that settles
// the outcome returns. Failure texts are rendered in whatever msg::language() holds at that
// moment, so the starting language has to be found from the raw arguments and set before the
// parse.
QString version() { return QStringLiteral(ONDIVAR_VERSION); }

namespace {

// Qt's own options, which QApplication takes out of the command line when
// it is made after this parse; each is written with one dash or two, a value
// after a blank or an '='.
const QStringList qt_options_with_value{
    QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
    QStringLiteral("qwindowtitle"), QStringLiteral("title"),           QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),      QStringLiteral("display"),            QStringLiteral("session"),
    QStringLiteral("style"),     QStringLiteral("stylesheet"),         QStringLiteral("qmljsdebugger"),
};
// These take no value, so the argument after one is left alone. Written with an '=' they do not
// count as Qt's and stay in the list for the parser to judge.
const QStringList qt_flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                           QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("testability")};

// The arguments without Qt's own options.
QStringList without_qt_options(const QStringList& arguments) {
    QStringList kept;
    // Counted by index because an option's value is skipped by moving i. The list "ondivar -style
    // fusion --page dp" comes out as "ondivar --page dp".
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The program's name is kept even if it begins with a dash, and so are positional
        // arguments and a lone "-".
        if (i == 0 || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            kept << argument;
            continue;
        }
        // The "--" itself is kept as well, so that the parser also reads what follows as
        // positional.
        if (argument == QLatin1String("--")) {  // the rest are positional
            kept << arguments.mid(i);
            break;
        }
        // Reduces the argument to its bare name: "--style=fusion" loses two dashes, the '=' is
        // found at 5, and "style" remains.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0) name.truncate(equals);
        if (qt_options_with_value.contains(name)) {
            // If the option is the last argument, this steps past the end and the loop simply
            // stops.
            if (equals < 0) ++i;  // its value is the next argument
        } else if (!qt_flags.contains(name) || equals >= 0) {
            // Names unknown to both lists stay in, so that the parser can accept them as ours or
            // report them.
            kept << argument;
        }
    }
    return kept;
}

QString page_list() { return QString::fromUtf8(sim::system_keys()); }

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// "dp (double pendulum), ..., cmrp (multiple rigid pendulum)".
QString pages_named() {
    QStringList pages;
    for (const sim::System& s : sim::systems())
        pages << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(s.key), QString::fromUtf8(s.title).toLower());
    return pages.join(QStringLiteral(", "));
}

}  // namespace

CommandLine parse_command_line(const QStringList& arguments) {
    // Only the file name of the first argument is used: "/usr/bin/ondivar" gives "ondivar". The
    // lambdas below hold it by reference, so it has to outlive them.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("ondivar") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ondivar simulates and animates pendulum systems in real time.\n"
                       "Qt's own options (-platform, -style, -display, ...) are passed to Qt.\n"
                       "Exit status: 0, or 1 for a bad command line."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version_option({QStringLiteral("v"), QStringLiteral("version")},
                                            QStringLiteral("Displays version information."));
    const QCommandLineOption page({QStringLiteral("p"), QStringLiteral("page")},
                                  QStringLiteral("Opens on this page: %1.").arg(pages_named()),
                                  QStringLiteral("page"));
    const QCommandLineOption language(
        QLatin1String(files::kLanguageOption),
        QStringLiteral("The language of the messages for this run: ja (Japanese) or en (English); without it, "
                       "the one last chosen in the picture's Language menu, else Japanese."),
        QStringLiteral("ja|en"));
    parser.addOption(help);
    parser.addOption(version_option);
    parser.addOption(page);
    parser.addOption(language);
    parser.addPositionalArgument(QStringLiteral("setup"), QStringLiteral("A setup file to open."),
                                 QStringLiteral("[setup]"));

    // The message and how to get help, in the current language or, for a
    // language that is not known, in every language.
    const auto told = [&program](const msg::Message& message, msg::Language in) {
        const msg::Message help(msg::Id::UseHelp, {utf8(program)});
        return QStringLiteral("%1: %2\n%3\n")
            .arg(program, QString::fromStdString(msg::render(message, in)), QString::fromStdString(msg::render(help, in)));
    };
    // The language is read when the failure occurs, not when the lambda is made.
    const auto failure = [&told](const msg::Message& message) {
        return CommandLine{std::nullopt, Exit{1, told(message, msg::language()), true}};
    };

    QStringList list = without_qt_options(arguments);
    // The parser takes the first entry for the program's name and does not parse it, so the list
    // may not be empty.
    if (list.isEmpty()) list << program;
    // parse() only reports a failure; process() would print and end the program by itself.
    if (!parser.parse(list))
        return failure(msg::Message(msg::Id::CommandLineWrong, {utf8(files::without_full_stop(parser.errorText()))}));

    // Tested before any value is checked, so "--help --page nonsense" still prints the help with
    // status 0. An unknown option has already failed above.
    if (parser.isSet(help)) {
        // Without an application object the usage line names no program;
        // with one, the program as started. Either way: our name.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(u'\n');
        const qsizetype options = text.indexOf(QLatin1String(" [options]"));
        // The match has to lie in the first line, which makes "Usage: ./build/ondivar [options]
        // [setup]" into "Usage: ondivar [options] [setup]". A usage line of any other form, such
        // as a translated one, is left as it is.
        if (text.startsWith(QLatin1String("Usage: ")) && options >= 0 && options < end)
            text.replace(0, options, QStringLiteral("Usage: ") + program);
        return CommandLine{std::nullopt, Exit{0, text, false}};
    }
    if (parser.isSet(version_option))
        return CommandLine{std::nullopt, Exit{0, QStringLiteral("%1 %2\n").arg(program, version()), false}};

    Options options;
    if (parser.isSet(page)) {
        // The key has to match exactly, upper and lower case included. What is stored is its
        // position in sim::systems(), so the list must keep its order for as long as the index is
        // used.
        const QString key = parser.value(page);
        const std::span<const sim::System> systems = sim::systems();
        for (std::size_t i = 0; i < systems.size(); ++i)
            if (key == QString::fromUtf8(systems[i].key)) options.page = static_cast<int>(i);
        if (!options.page)
            return failure(msg::Message(msg::Id::NotAPageListed, {utf8(key), utf8(page_list())}));
    }
    if (parser.isSet(language)) {
        const QString key = parser.value(language);
        options.language = msg::language_of_key(utf8(key));
        if (!options.language) {
            QString text;
            for (msg::Language in : msg::kLanguages) text += told(msg::Message(msg::Id::NotALanguage, {utf8(key)}), in);
            return CommandLine{std::nullopt, Exit{1, text, true}};
        }
    }
    const QStringList files = parser.positionalArguments();
    // With several files the message names the second, the first one too many.
    if (files.size() > 1) return failure(msg::Message(msg::Id::ExtraArgument, {utf8(files[1])}));
    if (!files.isEmpty()) options.setup_file = files.first();
    return CommandLine{options, Exit{}};
}

// Never fails, since it runs ahead of the checks: with "--language fr" and English saved, the key
// is not recognised and English is returned.
msg::Language starting_language(const QStringList& arguments, const QSettings& settings) {
    if (const std::optional<QString> key = files::language_argument(arguments))
        if (const std::optional<msg::Language> chosen = msg::language_of_key(utf8(*key))) return *chosen;
    return saved_language(settings).value_or(msg::Language::Japanese);
}

// The text is written by length and not as a format, so a '%' in a user's argument comes out
// unchanged. The bytes are UTF-8 whatever the locale.
int print_exit(const Exit& exit) {
    const QByteArray text = exit.text.toUtf8();
    std::FILE* stream = exit.to_stderr ? stderr : stdout;
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stream);
    std::fflush(stream);
    return exit.status;
}

}  // namespace app
