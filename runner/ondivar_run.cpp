// SPDX-License-Identifier: GPL-3.0-or-later
// ondivar-run: a page's setup run without the window. See --help.
#include "files/csv.h"
#include "files/json.h"
#include "files/languages.h"
#include "files/records.h"
#include "files/setup.h"
#include "messages/messages.h"
#include "runner/simulation.h"
#include "simulation/start.h"
#include "simulation/run.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

// Runs a setup file's simulation from the command line and writes its rows as CSV, or prints
// normal modes or a page's default setup instead. main settles the message language, checks the
// options, reads the setup and lays the overrides over it, then builds one runner::Simulation that
// the later stages share. A start in a mode and the twin are put in place before the first step,
// because run hands out the starting row at once. Output is opened only after all this has
// succeeded. Exceptions from each stage become a message on standard error and one of the exit
// statuses below.
constexpr double kPi = 3.141592653589793;
// The largest amplitude of a start in a mode, degrees.
constexpr double kMostModeAmplitude = 180.0;

// The exit statuses, as --help tells them.
constexpr int kBadInput = 1;
// Returned once the rows before the fault have been flushed and, with --csv, the file committed;
// the exponent line and --final are then skipped.
constexpr int kFault = 2;
// Covers the standard streams as well as named files, and outranks kFault: when the CSV cannot be
// finished after a fault, main returns this status.
constexpr int kCannotWrite = 3;

// main hands this text to the parser as UTF-8. The limits, defaults and statuses told here are
// checked or set elsewhere in code, so a change there needs the same change here.
const char* const kDescription =
    "Runs a page's setup without the window, exactly as the page steps it: the same\n"
    "record, the same step, the same equations, and with rk4 the same numbers.\n"
    "\n"
    "  ondivar-run SETUP.json --duration T [--every K] [--integrator rk4|dopri5|rkf78]\n"
    "              [--tolerance X] [--csv OUT.csv] [--final OUT.json]\n"
    "              [--lyapunov [--delta D] [--renormalise TAU]] [--mode K --amplitude DEG]\n"
    "  ondivar-run SETUP.json --modes [--csv OUT.csv]   prints the normal modes\n"
    "  ondivar-run --default PAGE        prints the page's setup as the window starts it\n"
    "\n"
    "The run takes round(T / step) page steps (halves away from zero) from where the\n"
    "setup's state stands, so it ends at the page time nearest to the start + T. The CSV\n"
    "(to standard output without --csv) has a header line, then a row for the starting\n"
    "state, one every K page steps and always one for the final state; --duration 0\n"
    "writes the starting row only. Columns: t, theta_1..theta_N, then omega_1..omega_N\n"
    "(Lagrange form) or p_1..p_N (Hamilton form), then energy (empty when it cannot be\n"
    "computed); numbers in shortest round-trip form, lines ended by CR LF. --final\n"
    "writes the final record as a setup that the window opens. rk4 is the fixed-step\n"
    "Runge-Kutta 4 at the setup's step; dopri5 (Dormand-Prince 5(4)) and rkf78\n"
    "(Fehlberg 7(8)) take error-controlled substeps within each page step, to the\n"
    "tolerance (absolute and relative alike), and stop the run (status 2) when a\n"
    "substep falls below 1e-12 of the step or a step needs more than 100000.\n"
    "\n"
    "--lyapunov runs a twin beside the setup: the same system started with the last\n"
    "pendulum's angle moved by D (default 1e-8, from 1e-15 to 0.1), stepped by the\n"
    "same integrator, brought back to distance D along the separation every TAU time\n"
    "units (default 1, at most 1e6; whole page steps, at least one) as in Benettin's\n"
    "method. The distance is Euclidean over the CSV's 2N state columns. At the end of\n"
    "a run that ended, the running estimate of the largest Lyapunov exponent is\n"
    "printed as one line \"lambda L\" (L in shortest round-trip form, nan when not\n"
    "known): on standard output when the CSV goes to a file (--csv), and on\n"
    "standard error when the CSV takes standard output. The CSV gains the columns\n"
    "distance and lambda after energy. A fault in the twin's step stops the twin\n"
    "only: the message names its time, its columns keep the values it had then.\n"
    "\n"
    "--modes prints the normal modes of small oscillation about the setup's stable\n"
    "rest (without friction, drive and shaking) as CSV and ends: a header line\n"
    "k,omega,frequency,period,shape_1..shape_N, then one row per mode in ascending\n"
    "omega (rad/s; frequency in Hz, period in time units), the shape scaled so that\n"
    "its largest entry is 1. --mode K --amplitude DEG starts the run (and what\n"
    "--final writes) from mode K (1 the slowest): every angle at its rest plus DEG\n"
    "degrees times the shape, every rate zero, at the setup's time. A setup without\n"
    "a stable rest, or with more pendulums than the modes are found for, is refused\n"
    "(status 1).\n"
    "\n"
    "PAGE is one of dp, drp, sqrp, smrp, cmp, cmrp.\n"
    "\n"
    "Exit status:\n"
    "  0  the run ended and everything was written\n"
    "  1  a bad setup file or option (the message names the file and the key)\n"
    "  2  a floating-point fault during the run: the rows before it are written, the\n"
    "     message names the time of the failed step, --final is not written\n"
    "  3  an output file cannot be written (nothing half written is left)";

// A message on standard error, in the current language.
void say(const msg::Message& message) {
    // The rendered string is a temporary that lives to the end of this statement, so the pointer
    // from c_str() is valid while fprintf reads it.
    std::fprintf(stderr, "ondivar-run: %s\n", msg::render(message).c_str());
}

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// An option and its value as the messages quote them: --every '0'.
std::string given(const char* option, const QString& value) { return std::string(option) + " '" + utf8(value) + "'"; }

// Reads the whole text as one finite number, or gives nullopt. std::from_chars ignores the locale,
// so the decimal point is a dot everywhere, and it accepts neither leading spaces nor a leading
// plus sign.
std::optional<double> real_option(const QString& text) {
    const std::string s = utf8(text);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer must reach the end of the text: "1.5x" stops at the x and is refused. An
    // empty text and "1e999" fail through ec, while "inf" and "nan" parse and are refused by
    // isfinite.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Takes decimal integers only: "10" gives 10, "1.0" stops at the dot and is refused, and a value
// beyond long long is reported through ec. Ranges are left to the caller.
std::optional<long long> integer_option(const QString& text) {
    const std::string s = utf8(text);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Writes text to standard output and flushes it: 0 when all of it went out,
// else kCannotWrite with its message (a full disk, a closed pipe).
int print(const std::string& text) {
    // fwrite may do no more than fill the stream's buffer, so a failure can show up as late as the
    // flush. Without the flush, 0 could be returned for text that never went out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        say(msg::Message(msg::Id::CannotWriteOutput));
        return kCannotWrite;
    }
    return 0;
}

// The setup's normal modes as CSV to the file (renamed into place) or, with
// no file, to standard output.
int print_modes(const runner::Simulation& simulation, const QString& path) {
    const sim::RecordView r = simulation.record();
    // This call stands outside the try below, so what it throws goes to the handlers in main,
    // which answer with kBadInput. It also comes before any output is opened, so a refused setup
    // leaves an existing file as it was.
    const NormalModes found = r.system().modes(r.model());
    std::unique_ptr<QSaveFile> file;
    QFile out;
    QIODevice* device = &out;
    // Names the destination for every write failure. It starts out for standard output and is
    // replaced when a path is given; the places that add the system's error text do so on a copy.
    msg::Message unwritable(msg::Id::CannotWriteOutput);
    if (!path.isEmpty()) {
        file = std::make_unique<QSaveFile>(path);
        unwritable = msg::Message(msg::Id::CannotWrite, {utf8(path)});
        // QSaveFile collects the data in a temporary file. Until commit() succeeds, a file already
        // at the path keeps its contents, and leaving early discards the temporary one.
        if (!file->open(QIODevice::WriteOnly)) {
            say(msg::Message(unwritable).then(utf8(file->errorString())));
            return kCannotWrite;
        }
        device = file.get();
    } else if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        say(msg::Message(msg::Id::CannotOpenOutput));
        return kCannotWrite;
    }
    try {
        files::write_modes_csv(*device, unwritable, found);
        // The commit must follow the last write, since it renames the file into place. Its failure
        // is thrown as a CsvError so that it shares the handler with failures of the writing
        // itself.
        if (file && !file->commit()) throw files::CsvError(msg::Message(unwritable).then(utf8(file->errorString())));
    } catch (const files::CsvError& e) {
        say(e.what());
        return kCannotWrite;
    }
    return 0;
}

// Needs no setup file: the key alone selects the system. For an unknown key the message lists the
// keys that are accepted.
int print_default(const QString& key) {
    const sim::System* system = sim::find_system(utf8(key));
    if (!system) {
        say(msg::Message(msg::Id::NotAPage, {utf8(key), std::string(sim::system_keys())}));
        return kBadInput;
    }
    return print(files::setup_to_json(files::default_setup(*system)));
}

}  // namespace

// Each stage returns at its first failure, so the order of the checks decides which of several
// mistakes is told: with --every 0 and no --duration, the missing duration is reported.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ondivar-run");
    QCoreApplication::setApplicationVersion(QStringLiteral(ONDIVAR_VERSION));

    // The language first, so that every message after it comes in it; a
    // value that names no language is told in every language.
    msg::Language language = msg::Language::Japanese;
    // The raw arguments are searched here because the parser does not exist yet, and the option
    // texts given to it below may depend on the language.
    if (const std::optional<QString> key = files::language_argument(QCoreApplication::arguments())) {
        const std::optional<msg::Language> chosen = msg::language_of_key(utf8(*key));
        if (!chosen) {
            const std::string both = msg::render_in_every_language(msg::Message(msg::Id::NotALanguage, {utf8(*key)}));
            // Says each line separately so that each gets the program's prefix. For "a\nb" the
            // ends are 1 and 3; the last find gives npos, which min cuts to the size, and from = 4
            // then ends the loop.
            for (std::size_t from = 0; from <= both.size();) {
                const std::size_t end = std::min(both.find('\n', from), both.size());
                say(both.substr(from, end - from));
                from = end + 1;
            }
            return kBadInput;
        }
        language = *chosen;
    }
    files::choose_language(language);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption duration({"d", "duration"}, "Simulated time to run, T >= 0.", "T");
    const QCommandLineOption every({"k", "every"}, "A CSV row every K page steps (K >= 1, default 1).", "K");
    const QCommandLineOption integrator("integrator", "Overrides the setup's integrator: rk4, dopri5 or rkf78.",
                                        "NAME");
    const QCommandLineOption tolerance("tolerance", "Overrides the setup's tolerance, 0 < X <= 1.", "X");
    const QCommandLineOption csv("csv", "Writes the CSV to OUT.csv instead of standard output.", "OUT.csv");
    const QCommandLineOption final_setup("final", "Writes the final record as a setup to OUT.json.", "OUT.json");
    const QCommandLineOption default_page("default", "Prints PAGE's default setup and ends.", "PAGE");
    const QCommandLineOption lyapunov("lyapunov", "Runs the twin and prints the largest Lyapunov exponent.");
    const QCommandLineOption delta("delta", "The twin's distance D, 1e-15 <= D <= 0.1 (default 1e-8).", "D");
    const QCommandLineOption renormalise("renormalise",
                                         "The twin is brought back every TAU, 0 < TAU <= 1e6 (default 1).", "TAU");
    const QCommandLineOption modes("modes", "Prints the setup's normal modes as CSV and ends.");
    const QCommandLineOption mode("mode", "Starts the run in normal mode K (1 is the slowest).", "K");
    const QCommandLineOption amplitude("amplitude", "The mode's amplitude, the largest angle in degrees.", "DEG");
    const QCommandLineOption language_option(QLatin1String(files::kLanguageOption), files::language_option_help(),
                                             "ja|en");
    // The language option is registered although its value has already been used; otherwise
    // parse() would reject it as unknown.
    parser.addOptions({duration, every, integrator, tolerance, csv, final_setup, default_page, lyapunov, delta,
                       renormalise, modes, mode, amplitude, language_option});
    parser.addPositionalArgument("SETUP.json", "The setup to run.");

    // parse() only reports failure, where process() would print its own message and exit. That
    // keeps the wording and the status here, and it means that help and version have to be
    // answered by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        say(msg::Message(msg::Id::CommandLineWrong, {utf8(files::without_full_stop(parser.errorText()))}));
        return kBadInput;
    }
    // Help and version are answered before the checks for a setup and a duration, so they work on
    // their own.
    if (parser.isSet(help)) return print(utf8(parser.helpText()));
    if (parser.isSet(version)) return print(std::string("ondivar-run ") + ONDIVAR_VERSION + "\n");
    if (parser.isSet(default_page)) {
        if (!parser.positionalArguments().isEmpty()) {
            say(msg::Message(msg::Id::DefaultTakesNoSetup));
            return kBadInput;
        }
        return print_default(parser.value(default_page));
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly one name is required, which is also what makes positional[0] valid when the setup is
    // read.
    if (positional.size() != 1) {
        say(msg::Message(msg::Id::GiveOneSetup));
        return kBadInput;
    }
    if (!parser.isSet(duration) && !parser.isSet(modes)) {
        say(msg::Message(msg::Id::DurationMissing));
        return kBadInput;
    }
    // With --modes nothing is stepped, so zero stands in and a --duration given beside it is not
    // read. Otherwise only the form and finiteness are checked here; the value goes on to
    // sim::page_steps.
    const std::optional<double> t = parser.isSet(modes) ? std::optional<double>(0.0) : real_option(parser.value(duration));
    if (!t) {
        say(msg::Message(msg::Id::NotFinite, {given("--duration", parser.value(duration))}));
        return kBadInput;
    }
    long long k = 1;
    if (parser.isSet(every)) {
        const std::optional<long long> v = integer_option(parser.value(every));
        // The null test comes first, so *v is read only when there is a value. Zero is refused,
        // and so is anything above INT_MAX although k itself is wider.
        if (!v || *v < 1 || *v > INT_MAX) {
            say(msg::Message(msg::Id::NotAnIntegerFromTo,
                             {given("--every", parser.value(every)), "1", std::to_string(INT_MAX)}));
            return kBadInput;
        }
        k = *v;
    }

    // The start in a normal mode: K from 1, the amplitude in degrees.
    if (parser.isSet(mode) != parser.isSet(amplitude)) {
        say(msg::Message(msg::Id::ModeNeedsAmplitude));
        return kBadInput;
    }
    long long mode_number = 0;
    double mode_amplitude = 0.0;
    if (parser.isSet(mode)) {
        const std::optional<long long> m = integer_option(parser.value(mode));
        // A first bound that needs no setup. The number of modes the setup really has is checked
        // after the simulation is built.
        if (!m || *m < 1 || *m > kModesMaxNumber) {
            say(msg::Message(msg::Id::NotAnIntegerFromTo,
                             {"--mode '" + utf8(parser.value(mode)) + "'", "1", std::to_string(kModesMaxNumber)}));
            return kBadInput;
        }
        mode_number = *m;
        const std::optional<double> a = real_option(parser.value(amplitude));
        // The sign is free: a negative amplitude starts the mode on the opposite side. Both ends,
        // -180 and 180, are accepted.
        if (!a || !(std::fabs(*a) <= kMostModeAmplitude)) {
            say(msg::Message(msg::Id::NotANumberFromTo, {"--amplitude '" + utf8(parser.value(amplitude)) + "'", "-180", "180"}));
            return kBadInput;
        }
        // From here on the amplitude is in radians: 90 degrees become about 1.5708.
        mode_amplitude = *a * (kPi / 180.0);
    }

    // Keeps its defaults for whichever of --delta and --renormalise is not given.
    sim::TwinSettings twin;
    if ((parser.isSet(delta) || parser.isSet(renormalise)) && !parser.isSet(lyapunov)) {
        say(msg::Message(msg::Id::TwinOptionsWithoutLyapunov));
        return kBadInput;
    }
    if (parser.isSet(delta)) {
        const std::optional<double> d = real_option(parser.value(delta));
        // Both ends are accepted. The message spells the limits out as text, so it has to change
        // together with the two constants.
        if (!d || !(*d >= sim::kLeastTwinDelta && *d <= sim::kMostTwinDelta)) {
            say(msg::Message(msg::Id::NotANumberFromTo, {given("--delta", parser.value(delta)), "1e-15", "0.1"}));
            return kBadInput;
        }
        twin.delta = *d;
    }
    if (parser.isSet(renormalise)) {
        const std::optional<double> tau = real_option(parser.value(renormalise));
        // Zero is refused and the upper limit accepted. Here too the limit in the message is a
        // text of its own.
        if (!tau || !(*tau > 0.0 && *tau <= sim::kMostRenormalisation)) {
            say(msg::Message(msg::Id::NotAboveZeroAtMost, {given("--renormalise", parser.value(renormalise)), "1e6"}));
            return kBadInput;
        }
        twin.renormalisation = *tau;
    }

    files::Setup setup;
    try {
        // Read only after the checks above, so a mistake found by them is told without opening the
        // file. The two overrides that follow have to wait for it, since they replace values in
        // setup.settings.
        setup = files::read_setup_file(positional[0]);
    } catch (const files::SetupError& e) {
        say(e.what());
        return kBadInput;
    }
    // The key's integrator is written straight into the settings. Without the option the call is
    // skipped and the setup's own choice stays. This must precede building the simulation, whose
    // constructor passes the settings to the stepper.
    if (parser.isSet(integrator) &&
        !files::integrator_from_key(utf8(parser.value(integrator)), setup.settings.integrator)) {
        say(msg::Message(msg::Id::NotAnIntegrator, {given("--integrator", parser.value(integrator))}));
        return kBadInput;
    }
    if (parser.isSet(tolerance)) {
        const std::optional<double> x = real_option(parser.value(tolerance));
        if (!x || !(*x > 0.0 && *x <= 1.0)) {
            say(msg::Message(msg::Id::NotAboveZeroAtMost, {given("--tolerance", parser.value(tolerance)), "1"}));
            return kBadInput;
        }
        // The override stays in setup.settings, which is also what capture gets at the end, so
        // --final carries it, like an overridden integrator.
        setup.settings.tolerance = *x;
    }

    std::unique_ptr<runner::Simulation> simulation;
    long long steps = 0;
    try {
        // Everything in this block happens before the first step, so its handlers answer with
        // kBadInput, never kFault.
        simulation = std::make_unique<runner::Simulation>(setup);
        // Ends the program's work here: no step count, twin or run follows, and --csv names the
        // file for the modes instead of the rows.
        if (parser.isSet(modes)) return print_modes(*simulation, parser.isSet(csv) ? parser.value(csv) : QString());
        if (mode_number > 0) {
            const sim::RecordView r = simulation->record();
            const NormalModes found = r.system().modes(r.model());
            // The exact bound: if two modes were found, --mode 3 passes the first check and is
            // refused here with the range 1 to 2.
            if (mode_number > found.size()) {
                say(msg::Message(msg::Id::NotAnIntegerFromTo, {"--mode '" + std::to_string(mode_number) + "'", "1",
                                                                 std::to_string(found.size())}));
                return kBadInput;
            }
            // The option counts from 1 and the index from 0, so --mode 1 takes index 0. The view r
            // refers to the simulation's own record, so the run and --final both begin from these
            // angles, with one zero rate per pendulum.
            sim::start_at(r, sim::mode_angles(found, static_cast<int>(mode_number - 1), mode_amplitude),
                          std::vector<double>(static_cast<std::size_t>(r.pendulums()), 0.0));
        }
        // By the rule in --help, a T of 1.25 with a step of 0.5 gives 2.5, rounded away from zero
        // to 3 steps.
        steps = sim::page_steps(*t, setup.field("step")[0], setup.count);
        // Comes after the start in a mode, so that the twin is set beside the state the run really
        // starts from.
        if (parser.isSet(lyapunov)) simulation->show_twin(twin);
    } catch (const files::SetupError& e) {
        say(e.what());
        return kBadInput;
    } catch (const std::bad_alloc&) {
        say(msg::Message(msg::Id::NoMemoryForRun, {std::to_string(setup.number)}));
        return kBadInput;
    } catch (const std::invalid_argument& e) {
        say(e.what());
        return kBadInput;
    } catch (const ModesError& e) {
        say(e.what());
        return kBadInput;
    } catch (const FloatingPointError& e) {
        // A floating-point fault caught here arose while the start was being prepared, not in a
        // step, hence the status for bad input.
        say(e.what());
        return kBadInput;
    }

    // The CSV: a file renamed into place at the end, or standard output.
    std::unique_ptr<QSaveFile> file;
    QFile out;
    QIODevice* device = &out;
    msg::Message unwritable(msg::Id::CannotWriteOutput);
    if (parser.isSet(csv)) {
        file = std::make_unique<QSaveFile>(parser.value(csv));
        unwritable = msg::Message(msg::Id::CannotWrite, {utf8(parser.value(csv))});
        // As in print_modes, the rows go to a temporary file, so an earlier CSV at this path
        // survives until the commit.
        if (!file->open(QIODevice::WriteOnly)) {
            say(msg::Message(unwritable).then(utf8(file->errorString())));
            return kCannotWrite;
        }
        device = file.get();
    } else if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        say(msg::Message(msg::Id::CannotOpenOutput));
        return kCannotWrite;
    }

    int status = 0;
    // Null without --lyapunov. The twin belongs to the simulation, which outlives every use of
    // this pointer below.
    const sim::Twin* shown = simulation->twin();
    try {
        // The last argument asks for the twin's columns, so it must agree with the callback, which
        // passes two more values exactly when shown is set.
        files::CsvWriter writer(*device, unwritable, simulation->number(), setup.form, shown != nullptr);
        // The inner try keeps a RunFault within the writer's lifetime, so the rows before the
        // fault are still flushed and committed. A CsvError thrown by a row passes through run to
        // the outer handler and ends the run.
        try {
            // With K = 3 and 7 steps the rows are for steps 0, 3, 6 and 7; with 6 steps the final
            // state is not written twice.
            simulation->run(steps, k, [&](double time, const double* state, double energy) {
                if (!shown) return writer.row(time, state, energy);
                // The order is that of the columns, distance before lambda. Both are read anew for
                // each row, because the twin moves along with the record.
                const double more[2] = {shown->distance(), shown->lyapunov()};
                writer.row(time, state, energy, more);
            });
        } catch (const runner::RunFault& e) {
            say(e.what());
            status = kFault;
        }
        // Must come before the commit, or rows still held by the writer would miss the renamed
        // file.
        writer.flush();
        if (file && !file->commit()) throw files::CsvError(msg::Message(unwritable).then(utf8(file->errorString())));
    } catch (const files::CsvError& e) {
        say(e.what());
        return kCannotWrite;
    }
    if (status != 0) return status;

    // The twin's exponent, on the stream the CSV leaves free.
    if (shown) {
        // A stopped twin is only reported: the exponent it had reached is still printed and the
        // exit status stays 0.
        if (!shown->running()) say(sim::twin_stop_message(shown->stop()));
        std::string line = "lambda ";
        const double lambda = shown->lyapunov();
        // An infinite estimate is printed as nan too, so the line holds either a finite number or
        // that word.
        if (std::isfinite(lambda))
            files::json::append_number(line, lambda);
        else
            line += "nan";
        line += '\n';
        // file is set exactly when --csv was given, so the line never mixes with the CSV rows.
        std::FILE* stream = file ? stdout : stderr;
        if (std::fwrite(line.data(), 1, line.size(), stream) != line.size() || std::fflush(stream) != 0) {
            say(msg::Message(file ? msg::Id::CannotWriteOutput : msg::Id::CannotWriteErrorOutput));
            return kCannotWrite;
        }
    }

    if (parser.isSet(final_setup)) {
        try {
            // Captured after the run, so it holds the final state. A SetupError here means that
            // writing failed, hence kCannotWrite and not kBadInput; the CSV is already complete by
            // then.
            files::write_setup_file(parser.value(final_setup), simulation->capture(setup.settings));
        } catch (const files::SetupError& e) {
            say(e.what());
            return kCannotWrite;
        }
    }
    return 0;
}
