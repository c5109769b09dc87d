// SPDX-License-Identifier: GPL-3.0-or-later
// The headless runner: it lands on the state the page's own step reaches,
// counts its steps as documented, and the program's exit statuses.
#include "files/json.h"
#include "files/records.h"
#include "files/setup.h"
#include "files_test_support.h"
#include "numeric/integrator.h"
#include "runner/simulation.h"
#include "simulation/run.h"

#include <QFile>
#include <QLibraryInfo>

#include <sys/wait.h>

#include <climits>
#include <cstdlib>

using namespace files_test;
using files::Form;

namespace {

// Each page's record as the window makes it (the number edit's commit, then
// Reset), stepped by the page's step written out by hand.
template <class S>
struct PageRecord;
template <>
struct PageRecord<DPSystem> {
    static void start(DPSystem&) {}
    static void* model(DPSystem& s) { return &s; }
    static constexpr DvdtFunction hamilton = dp_dvdt_hamilton;
};
template <>
struct PageRecord<DRPSystem> {
    static void start(DRPSystem&) {}
    static void* model(DRPSystem& s) { return &s; }
    static constexpr DvdtFunction hamilton = drp_dvdt_hamilton;
};
template <>
struct PageRecord<SQRPSystem> {
    static void start(SQRPSystem&) {}
    static void* model(SQRPSystem& s) { return static_cast<ParallelModel*>(&s); }
    static constexpr DvdtFunction hamilton = parallel_dvdt_hamilton;
};
template <>
struct PageRecord<SMRPSystem> {
    static void start(SMRPSystem& s) { smrp_set_number(&s, 10); }
    static void* model(SMRPSystem& s) { return static_cast<ParallelModel*>(&s); }
    static constexpr DvdtFunction hamilton = parallel_dvdt_hamilton;
};
template <>
struct PageRecord<CMPSystem> {
    static void start(CMPSystem& s) { cmp_set_number(&s, 6); }
    static void* model(CMPSystem& s) { return &s; }
    static constexpr DvdtFunction hamilton = cmp_dvdt_hamilton;
};
template <>
struct PageRecord<CMRPSystem> {
    static void start(CMRPSystem& s) { cmrp_set_number(&s, 6); }
    static void* model(CMRPSystem& s) { return &s; }
    static constexpr DvdtFunction hamilton = cmrp_dvdt_hamilton;
};

// The page's state after `steps` of its own steps from its start, in the
// form given.
template <class S>
std::vector<double> stepped_by_hand(Form form, int steps) {
    S s;
    PageRecord<S>::start(s);
    if (form == Form::Hamilton) s.dvdt = PageRecord<S>::hamilton;
    const int n = 2 * pendulums_of(s);
    vector_copy(n, s.initial, s.state);
    s.count = 0;
    s.t0 = 0.0;
    for (int k = 0; k < steps; ++k) tick_step(s, PageRecord<S>::model(s), n);
    return {s.state, s.state + n};
}

std::vector<double> stepped_by_hand(const sim::System& page, Form form, int steps) {
    if (&page == &sim::system_of<DPSystem>()) return stepped_by_hand<DPSystem>(form, steps);
    if (&page == &sim::system_of<DRPSystem>()) return stepped_by_hand<DRPSystem>(form, steps);
    if (&page == &sim::system_of<SQRPSystem>()) return stepped_by_hand<SQRPSystem>(form, steps);
    if (&page == &sim::system_of<SMRPSystem>()) return stepped_by_hand<SMRPSystem>(form, steps);
    if (&page == &sim::system_of<CMPSystem>()) return stepped_by_hand<CMPSystem>(form, steps);
    if (&page == &sim::system_of<CMRPSystem>()) return stepped_by_hand<CMRPSystem>(form, steps);
    return {};
}

// The double pendulum from its start, `steps` page steps of `step` with an
// adaptive integrator, written out as the page takes them: the clock as with
// RK4, and the substep each page step ended with carried on to the next.
std::vector<double> dp_stepped_adaptively(double step, int steps, const IntegratorChoice& choice) {
    DPSystem s;
    s.step = step;
    vector_copy(4, s.initial, s.state);
    AdaptiveMemory memory;
    clear_fp_errors();
    for (int taken = 0; taken < steps; ++taken) {
        integrator_step(choice, memory, &s, s.step, 4, s.dvdt, static_cast<double>(taken) * s.step, s.state, s.next);
        vector_copy(4, s.next, s.state);
    }
    return {s.state, s.state + 4};
}

std::vector<std::uint64_t> bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
    return b;
}

files::Setup default_in(const sim::System& page, Form form) {
    files::Setup s = files::default_setup(page);
    s.form = form;
    return s;
}

}  // namespace

TEST(Runner, FiveHundredStepsLandWhereThePagesOwnStepsDo) {
    for (const sim::System& page : sim::systems()) {
        for (Form form : {Form::Lagrange, Form::Hamilton}) {
            SCOPED_TRACE(std::string(page.key) + (form == Form::Lagrange ? " Lagrange" : " Hamilton"));
            runner::Simulation simulation(default_in(page, form));
            EXPECT_EQ(simulation.form(), form);
            EXPECT_EQ(&simulation.system(), &page);
            int rows = 0;
            simulation.run(500, 100, [&](double, const double*, double) { ++rows; });
            EXPECT_EQ(rows, 6);
            EXPECT_EQ(simulation.count(), 500);
            const std::vector<double> state(simulation.state(), simulation.state() + simulation.dimension());
            EXPECT_EQ(bits(state), bits(stepped_by_hand(page, form, 500)));
        }
    }
}

TEST(Runner, StepsAreTheRoundedQuotient) {
    struct Case {
        double duration, step;
        int count;
        long long steps;
    };
    for (const Case& c : {Case{0.0, 0.01, 0, 0}, Case{0.0, -1.0, 0, 0}, Case{5.0, 0.01, 0, 500},
                          Case{0.014, 0.01, 0, 1}, Case{0.015, 0.01, 0, 2}, Case{0.004, 0.01, 0, 0},
                          Case{1e4, 0.01, 0, 1000000}, Case{21474836.47, 0.01, 0, INT_MAX},
                          Case{1.0, 1.0, INT_MAX - 1, 1}}) {
        EXPECT_EQ(sim::page_steps(c.duration, c.step, c.count), c.steps) << c.duration << " / " << c.step;
    }
    for (const Case& c : {Case{-1.0, 0.01, 0, 0}, Case{1.0, 0.0, 0, 0}, Case{1.0, -0.01, 0, 0},
                          Case{std::numeric_limits<double>::infinity(), 0.01, 0, 0},
                          Case{21474836.49, 0.01, 0, 0}, Case{2.0, 1.0, INT_MAX - 1, 0}}) {
        EXPECT_THROW(sim::page_steps(c.duration, c.step, c.count), std::invalid_argument)
            << c.duration << " / " << c.step;
    }
}

// A fault stops the run: the rows before it were handed on, and the time
// named is the start of the failed step.
TEST(Runner, AFaultStopsTheRunWithItsTime) {
    files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    setup.field("torque_amplitude")[0] = 1e10;
    runner::Simulation simulation(setup);
    std::vector<double> times;
    try {
        simulation.run(1000, 1, [&](double t, const double*, double) { times.push_back(t); });
        FAIL();
    } catch (const runner::RunFault& e) {
        EXPECT_EQ(e.time, 0.02);
        EXPECT_NE(std::string(e.what()).find("時刻 0.02"), std::string::npos) << e.what();
    }
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.01, 0.02}));
    EXPECT_EQ(simulation.count(), 3);  // raised for the failed step, as the page does
}

// --- the program ------------------------------------------------------------

namespace {

struct Ran {
    int status;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The program run with the arguments, in the environment given as
// assignments (NAME=value ...) beside the test's own.
Ran run_program(const QTemporaryDir& dir, const std::string& arguments, const std::string& environment = {}) {
    const std::string out = utf8(dir.filePath("stdout"));
    const std::string err = utf8(dir.filePath("stderr"));
    const std::string command = "env " + environment + " " + quoted(ONDIVAR_RUN) + " " + arguments + " >" +
                                quoted(out) + " 2>" + quoted(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    Ran ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(QString::fromStdString(out)),
            read_text(QString::fromStdString(err))};
    return ran;
}

}  // namespace

TEST(RunnerProgram, EachPagesDefaultRunsLikeThePage) {
    QTemporaryDir dir;
    for (const sim::System& page : sim::systems()) {
        SCOPED_TRACE(std::string(page.key));
        const QString setup = dir.filePath("setup.json");
        const QString csv = dir.filePath("run.csv");
        const QString final_setup = dir.filePath("final.json");
        files::write_setup_file(setup, default_in(page, Form::Hamilton));
        const Ran ran = run_program(dir, quoted(utf8(setup)) + " --duration 5 --every 7 --csv " + quoted(utf8(csv)) +
                                             " --final " + quoted(utf8(final_setup)));
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, "");
        const files::Setup last = files::read_setup_file(final_setup);
        EXPECT_EQ(last.count, 500);
        EXPECT_EQ(bits(last.state), bits(stepped_by_hand(page, Form::Hamilton, 500)));
        // Header, steps 0, 7, ..., 497, and the final 500.
        const std::string text = read_text(csv);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_EQ(lines, 1u + 72u + 1u);
        EXPECT_NE(text.find("\r\n5,"), std::string::npos);
    }
}

// --integrator and --tolerance choose how the run steps: from a setup of
// RK4 at 1e-9, each adaptive pair at a looser and a tighter tolerance lands
// bit for bit where its page steps taken by hand land, and the final setup
// records the choice. The page step is 0.05, where each pair takes another
// number of substeps at each of 1e-6, 1e-9 and 1e-11 (at 0.01 both cover a
// page step in one substep at 1e-6), so a run at any other tolerance than
// the one given lands elsewhere.
TEST(RunnerProgram, TheIntegratorAndToleranceGivenAreTheOnesStepped) {
    QTemporaryDir dir;
    const QString setup = dir.filePath("dp.json");
    const QString final_setup = dir.filePath("final.json");
    files::Setup start = files::default_setup(sim::system_of<DPSystem>());
    start.field("step")[0] = 0.05;
    files::write_setup_file(setup, start);
    struct Case {
        const char* key;
        files::IntegratorKey integrator;
        IntegratorKind kind;
    };
    for (const Case& c : {Case{"dopri5", files::IntegratorKey::DormandPrince54, IntegratorKind::DormandPrince54},
                          Case{"rkf78", files::IntegratorKey::Fehlberg78, IntegratorKind::Fehlberg78}}) {
        for (const char* text : {"1e-6", "1e-11"}) {
            SCOPED_TRACE(std::string(c.key) + " at " + text);
            const double tolerance = std::strtod(text, nullptr);
            const Ran ran = run_program(dir, quoted(utf8(setup)) + " --duration 2 --integrator " + c.key +
                                                 " --tolerance " + text + " --final " + quoted(utf8(final_setup)) +
                                                 " --csv " + quoted(utf8(dir.filePath("run.csv"))));
            ASSERT_EQ(ran.status, 0) << ran.err;
            const files::Setup last = files::read_setup_file(final_setup);
            EXPECT_EQ(last.settings.integrator, c.integrator);
            EXPECT_EQ(last.settings.tolerance, tolerance);
            EXPECT_EQ(last.count, 40);
            const std::vector<double> by_hand = dp_stepped_adaptively(0.05, 40, {c.kind, tolerance});
            EXPECT_EQ(bits(last.state), bits(by_hand));
            EXPECT_NE(bits(by_hand), bits(dp_stepped_adaptively(0.05, 40, {c.kind, kDefaultTolerance})));
        }
    }
}

namespace {

// What the program is given and what it must answer: its status and a
// piece of its Japanese message.
struct ExitCase {
    const char* name;
    std::string arguments;
    int status;
    const char* err;  // a piece of the message
};

// The files they need, in dir, and the cases.
std::vector<ExitCase> exit_cases(const QTemporaryDir& dir) {
    const std::string setup = quoted(utf8(dir.filePath("dp.json")));
    files::write_setup_file(dir.filePath("dp.json"), files::default_setup(sim::system_of<DPSystem>()));
    write_text(dir.filePath("broken.json"), "{\"format\": \"ondivar-setup\"}");
    write_text(dir.filePath("plain"), "x");
    files::Setup faulty = files::default_setup(sim::system_of<DPSystem>());
    faulty.field("torque_amplitude")[0] = 1e10;
    files::write_setup_file(dir.filePath("faulty.json"), faulty);
    const std::string faulty_path = quoted(utf8(dir.filePath("faulty.json")));
    const std::string csv = quoted(utf8(dir.filePath("out.csv")));
    // Friction of 1e8 makes the rods' rates decay at some 1e8 per second:
    // stability holds an explicit pair to substeps of a few 1e-8, some
    // 3e5 of them for one page step of 0.01, past the limit of 100000.
    files::Setup stiff = files::default_setup(sim::system_of<DPSystem>());
    stiff.field("friction") = {1e8, 1e8};
    files::write_setup_file(dir.filePath("stiff.json"), stiff);
    files::Setup weightless = files::default_setup(sim::system_of<DPSystem>());
    weightless.field("gravity") = {0.0};
    files::write_setup_file(dir.filePath("weightless.json"), weightless);
    const std::string stiff_csv = quoted(utf8(dir.filePath("stiff.csv")));
    return {
        {"a run", setup + " --duration 0.1", 0, ""},
        {"help", "--help", 0, ""},
        {"no setup", "--duration 1", 1, "一つ"},
        {"two setups", setup + " " + setup + " --duration 1", 1, "一つ"},
        {"no duration", setup, 1, "--duration"},
        {"a negative duration", setup + " --duration -1", 1, "0 以上"},
        {"a duration that is no number", setup + " --duration 1,5", 1, "有限の数"},
        {"every 0", setup + " --duration 1 --every 0", 1, "--every"},
        {"every half", setup + " --duration 1 --every 0.5", 1, "--every"},
        {"an unknown integrator", setup + " --duration 1 --integrator euler", 1, "euler"},
        {"a tolerance of 0", setup + " --duration 1 --tolerance 0", 1, "--tolerance"},
        {"an unknown option", setup + " --duration 1 --colour red", 1, "colour"},
        {"a missing file", quoted(utf8(dir.filePath("missing.json"))) + " --duration 1", 1, "を開けません"},
        {"a broken file", quoted(utf8(dir.filePath("broken.json"))) + " --duration 1", 1, "version"},
        {"an unknown page", "--default tp", 1, "tp"},
        {"a fault", faulty_path + " --duration 1 --csv " + csv, 2, "時刻 0.02"},
        {"more substeps than the limit",
         quoted(utf8(dir.filePath("stiff.json"))) + " --duration 1 --integrator dopri5 --csv " + stiff_csv, 2,
         "t = 0 で 1 ステップの刻みの数が 100000 を超えました\n時刻 0 からの刻みで止まりました\n"},
        {"an unwritable CSV", setup + " --duration 1 --csv " + quoted(utf8(dir.filePath("plain/out.csv"))), 3,
         "に書き込めません"},
        {"an unwritable final setup",
         setup + " --duration 1 --final " + quoted(utf8(dir.filePath("plain/final.json"))), 3, "に保存できません"},
        {"a mode without its amplitude", setup + " --duration 1 --mode 1", 1, "--amplitude"},
        {"an amplitude without its mode", setup + " --duration 1 --amplitude 1", 1, "--mode"},
        {"a mode past the last", setup + " --duration 1 --mode 3 --amplitude 1", 1, "1 から 2 まで"},
        {"mode 0", setup + " --duration 1 --mode 0 --amplitude 1", 1, "--mode"},
        {"an amplitude past 180 degrees", setup + " --duration 1 --mode 1 --amplitude 181", 1, "--amplitude"},
        {"modes without gravity", quoted(utf8(dir.filePath("weightless.json"))) + " --modes", 1, "重力が 0"},
    };
}

}  // namespace

TEST(RunnerProgram, ExitStatuses) {
    QTemporaryDir dir;
    const std::string setup = quoted(utf8(dir.filePath("dp.json")));
    for (const ExitCase& c : exit_cases(dir)) {
        SCOPED_TRACE(c.name);
        const Ran ran = run_program(dir, c.arguments);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
        if (c.status == 1) {
            EXPECT_EQ(ran.out, "");
        }
    }
    // The fault's rows before it are kept: header and t = 0, 0.01, 0.02.
    const std::string rows = read_text(dir.filePath("out.csv"));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4);
    // So are those before the page step that needed too many substeps: the
    // header and the starting row.
    const std::string stiff_rows = read_text(dir.filePath("stiff.csv"));
    EXPECT_EQ(std::count(stiff_rows.begin(), stiff_rows.end(), '\n'), 2) << stiff_rows;
    EXPECT_EQ(stiff_rows.rfind("t,theta_1,theta_2,omega_1,omega_2,energy\r\n0,", 0), 0u) << stiff_rows;
    // A full standard output, whatever is written to it.
    for (const std::string& arguments :
         {setup + " --duration 1", std::string("--default dp"), std::string("--help"), std::string("--version")}) {
        const int raw = std::system((quoted(ONDIVAR_RUN) + " " + arguments + " >/dev/full 2>/dev/null").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3) << arguments;
    }
    const Ran help = run_program(dir, "--help");
    for (const char* piece : {"--duration", "--every", "--integrator", "--tolerance", "--csv", "--final", "--default",
                              "Exit status", "round(T / step)", "--language <ja|en>", "en (English)"})
        EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
}

// --modes prints the double pendulum's two modes, (2 -+ sqrt 2) g / l for
// equal bodies, and --mode starts the run there: the final setup of a run of
// no time holds the rest plus the amplitude times the shape, rates zero.
TEST(RunnerProgram, ModesAreListedAndARunStartsInOne) {
    QTemporaryDir dir;
    files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    setup.field("length") = {0.5, 0.5};
    files::write_setup_file(dir.filePath("dp.json"), setup);
    const std::string path = quoted(utf8(dir.filePath("dp.json")));
    const Ran ran = run_program(dir, path + " --modes");
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::vector<std::string>> rows;
    std::size_t from = 0;
    for (std::size_t end; (end = ran.out.find("\r\n", from)) != std::string::npos; from = end + 2) {
        std::vector<std::string> cells;
        std::string line = ran.out.substr(from, end - from);
        for (std::size_t a = 0, b; a <= line.size(); a = b + 1) {
            b = line.find(',', a);
            if (b == std::string::npos) b = line.size();
            cells.push_back(line.substr(a, b - a));
        }
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"k", "omega", "frequency", "period", "shape_1", "shape_2"}));
    const double g = 9.80665, l = 0.5;
    for (int k = 1; k <= 2; ++k) {
        const std::vector<std::string>& r = rows[static_cast<std::size_t>(k)];
        const double omega = std::stod(r[1]);
        EXPECT_EQ(r[0], std::to_string(k));
        EXPECT_NEAR(omega, std::sqrt((2.0 + (k == 1 ? -1.0 : 1.0) * std::sqrt(2.0)) * g / l), 1e-12);
        EXPECT_NEAR(std::stod(r[2]) * 6.283185307179586, omega, 1e-12);
        EXPECT_NEAR(std::stod(r[3]) * omega, 6.283185307179586, 1e-12);
        EXPECT_NEAR(std::stod(r[4]), (k == 1 ? 1.0 : -1.0) / std::sqrt(2.0), 1e-12);
        EXPECT_EQ(std::stod(r[5]), 1.0);
    }

    const QString final_path = dir.filePath("final.json");
    const Ran started =
        run_program(dir, path + " --mode 2 --amplitude 0.5 --duration 0 --final " + quoted(utf8(final_path)));
    ASSERT_EQ(started.status, 0) << started.err;
    const files::Setup final = files::read_setup_file(final_path);
    const double a = 0.5 * 3.141592653589793 / 180.0;
    const std::vector<double> expected{-a / std::sqrt(2.0), a, 0.0, 0.0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(final.state[i], expected[i], 1e-15) << i;
        EXPECT_EQ(final.initial[i], final.state[i]) << i;
    }
}

namespace {

// Characters of Japanese script (kana, CJK ideographs, the ideographic
// comma and full stop) in UTF-8.
bool has_japanese(const std::string& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        if ((b0 == 0xE3 && b1 >= 0x80 && b1 <= 0x83) || (b0 >= 0xE4 && b0 <= 0xE9)) return true;
    }
    return false;
}

}  // namespace

// With --language en every case ends as it does in Japanese, and what the
// program says holds no Japanese; a broken setup is told in English, word
// for word, with status 1.
TEST(RunnerProgram, EnglishSaysEveryRefusalInEnglish) {
    QTemporaryDir dir;
    for (const ExitCase& c : exit_cases(dir)) {
        SCOPED_TRACE(c.name);
        const Ran ran = run_program(dir, "--language en " + c.arguments);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        if (c.status != 0) {
            EXPECT_NE(ran.err, "");
        }
        EXPECT_FALSE(has_japanese(ran.err)) << ran.err;
        if (c.status == 1) {
            EXPECT_EQ(ran.out, "");
        }
    }
    const std::string broken = utf8(dir.filePath("broken.json"));
    const Ran ran = run_program(dir, "--language=en " + quoted(broken) + " --duration 1");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "ondivar-run: Cannot open '" + broken + "': the key \"version\" is missing\n");
    write_text(dir.filePath("cut.json"), "{\"format\": ");
    const std::string cut = utf8(dir.filePath("cut.json"));
    EXPECT_EQ(run_program(dir, quoted(cut) + " --duration 1 --language en").err,
              "ondivar-run: Cannot open '" + cut + "': line 1, column 12: the document ends too early\n");
    EXPECT_EQ(run_program(dir, quoted(cut) + " --duration 1").err,
              "ondivar-run: '" + cut + "' を開けません: 1 行 12 桁目: 文書が途中で終わっています\n");
}

// The language comes before every other option, so that their refusals
// come in it wherever it stands; the last one given counts; the
// environment does not choose it; a name of no language is refused in both.
TEST(RunnerProgram, TheLanguageIsTheOptionsAlone) {
    QTemporaryDir dir;
    const std::string every = " --duration 1 --every 0 x.json";
    EXPECT_EQ(run_program(dir, "--language en" + every).err,
              "ondivar-run: --every '0' is not an integer from 1 to 2147483647\n");
    EXPECT_EQ(run_program(dir, every.substr(1) + " --language en").err,
              "ondivar-run: --every '0' is not an integer from 1 to 2147483647\n");
    EXPECT_EQ(run_program(dir, "--language en --language ja" + every).err,
              "ondivar-run: --every '0' は 1 から 2147483647 までの整数ではありません\n");
    EXPECT_EQ(run_program(dir, every, "LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 LANGUAGE=en:C").err,
              "ondivar-run: --every '0' は 1 から 2147483647 までの整数ではありません\n");
    const Ran unknown = run_program(dir, "--language fr" + every);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "ondivar-run: 'fr' は言語の名前 (ja, en) ではありません\n"
              "ondivar-run: 'fr' is not the name of a language (ja, en)\n");
}

// Qt's words for a bad option, inside a sentence of ours: Japanese from
// Qt's own translations when they are installed, English otherwise.
TEST(RunnerProgram, TheParsersWordsComeInTheLanguage) {
    QTemporaryDir dir;
    EXPECT_EQ(run_program(dir, "--language en --colour red").err,
              "ondivar-run: The command line is wrong (Unknown option 'colour')\n");
    const bool translated =
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm"));
    EXPECT_EQ(run_program(dir, "--colour red").err,
              translated ? "ondivar-run: コマンドラインが正しくありません ('colour' は未知のオプションです)\n"
                         : "ondivar-run: コマンドラインが正しくありません (Unknown option 'colour')\n");
    // The help stays English in either language.
    EXPECT_EQ(run_program(dir, "--help").out, run_program(dir, "--help --language en").out);
}

TEST(RunnerProgram, DefaultPrintsTheSetupAndZeroDurationOneRow) {
    QTemporaryDir dir;
    for (const sim::System& page : sim::systems()) {
        const Ran ran = run_program(dir, "--default " + std::string(page.key));
        ASSERT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, files::setup_to_json(files::default_setup(page)));
    }
    files::write_setup_file(dir.filePath("cmp.json"), files::default_setup(sim::system_of<CMPSystem>()));
    const Ran ran = run_program(dir, quoted(utf8(dir.filePath("cmp.json"))) + " --duration 0");
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 2);
    EXPECT_EQ(ran.out.rfind("t,theta_1,", 0), 0u);
}

// --lyapunov: the exponent printed at the end is the one the simulation's
// twin reaches over the same steps, in shortest round-trip form, on
// standard output beside a CSV file and on standard error beside a CSV on
// standard output; the CSV gains distance and lambda, and its other columns
// are byte for byte those of the run without the twin; --delta and
// --renormalise are used and bounded.
TEST(RunnerProgram, LyapunovPrintsTheTwinsExponentAndItsColumns) {
    QTemporaryDir dir;
    const files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    files::write_setup_file(dir.filePath("dp.json"), setup);
    const std::string path = quoted(utf8(dir.filePath("dp.json")));
    const std::string twin_csv = quoted(utf8(dir.filePath("twin.csv")));
    const std::string plain_csv = quoted(utf8(dir.filePath("plain.csv")));

    auto expected = [&](const sim::TwinSettings& settings, std::string* last_columns = nullptr) {
        runner::Simulation simulation(setup);
        simulation.show_twin(settings);
        for (int k = 0; k < 1000; ++k) simulation.step();
        std::string text;
        files::json::append_number(text, simulation.twin()->lyapunov());
        if (last_columns) {
            *last_columns = ",";
            files::json::append_number(*last_columns, simulation.twin()->distance());
            *last_columns += "," + text + "\r\n";
        }
        return text;
    };
    std::string last;
    const std::string lambda = expected({}, &last);
    const Ran to_file = run_program(dir, path + " --duration 10 --every 250 --lyapunov --csv " + twin_csv);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "lambda " + lambda + "\n");
    EXPECT_EQ(to_file.err, "");
    const Ran to_stdout = run_program(dir, path + " --duration 10 --every 250 --lyapunov");
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.err, "lambda " + lambda + "\n");
    EXPECT_EQ(to_stdout.out, read_text(dir.filePath("twin.csv")));

    ASSERT_EQ(run_program(dir, path + " --duration 10 --every 250 --csv " + plain_csv).status, 0);
    const std::string plain = read_text(dir.filePath("plain.csv"));
    const std::string twin = read_text(dir.filePath("twin.csv"));
    EXPECT_EQ(plain.find("distance"), std::string::npos);
    EXPECT_EQ(twin.substr(0, twin.find("\r\n")), "t,theta_1,theta_2,omega_1,omega_2,energy,distance,lambda");
    // Each row is the plain row with the twin's two fields after energy; the
    // starting row's lambda is empty (no time has passed).
    std::string stripped;
    std::size_t rows = 0;
    for (std::size_t at = twin.find("\r\n") + 2, end; (end = twin.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        const std::string row = twin.substr(at, end - at);
        const std::size_t cut = row.rfind(',', row.rfind(',') - 1);
        stripped += row.substr(0, cut) + "\r\n";
        if (rows++ == 0) {
            EXPECT_EQ(row.back(), ',') << row;
        }
    }
    EXPECT_EQ(rows, 5u);
    EXPECT_EQ(plain.substr(0, plain.find("\r\n") + 2) + stripped, plain);
    EXPECT_TRUE(twin.ends_with(last)) << last;

    const Ran chosen =
        run_program(dir, path + " --duration 10 --lyapunov --delta 1e-6 --renormalise 0.5 --csv " + twin_csv);
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "lambda " + expected({1e-6, 0.5, -1}) + "\n");
    EXPECT_NE(chosen.out, to_file.out);

    struct Case {
        const char* arguments;
        const char* err;
    };
    for (const Case& c : {Case{" --duration 1 --lyapunov --delta 0.2", "--delta '0.2'"},
                          Case{" --duration 1 --lyapunov --delta 1e-16", "1e-15 から 0.1"},
                          Case{" --duration 1 --lyapunov --delta x", "--delta 'x'"},
                          Case{" --duration 1 --lyapunov --renormalise 0", "--renormalise '0'"},
                          Case{" --duration 1 --lyapunov --renormalise 2e6", "1e6 以下"},
                          Case{" --duration 1 --delta 1e-6", "--lyapunov と共に"},
                          Case{" --duration 1 --renormalise 2", "--lyapunov と共に"}}) {
        const Ran ran = run_program(dir, path + c.arguments);
        EXPECT_EQ(ran.status, 1) << c.arguments;
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    const Ran help = run_program(dir, "--help");
    for (const char* piece : {"--lyapunov", "--delta", "--renormalise", "Benettin", "standard error"})
        EXPECT_NE(help.out.find(piece), std::string::npos) << piece;
}

// A twin that stops on a fault (a rate so large that its square overflows)
// leaves the run whole, every row handed on and every step taken, and its
// message names the start of the step that failed.
TEST(Runner, ATwinThatStopsLeavesTheRunWhole) {
    files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    runner::Simulation simulation(setup);
    simulation.show_twin({});
    const sim::Parts twin = simulation.twin()->record().parts();
    twin.state[3] = 1e200;
    long long rows = 0;
    simulation.run(10, 1, [&](double, const double*, double) { ++rows; });
    EXPECT_EQ(rows, 11);
    EXPECT_EQ(simulation.count(), 10);
    ASSERT_FALSE(simulation.twin()->running());
    EXPECT_EQ(sim::twin_stop_message(simulation.twin()->stop()),
              "双子は時刻 0 からの刻みで止まりました: 浮動小数点数のオーバーフロー");
    // Told in the language of the moment it is read.
    msg::set_language(msg::Language::English);
    EXPECT_EQ(sim::twin_stop_message(simulation.twin()->stop()),
              "The twin stopped at the step from time 0: floating-point overflow");
    msg::set_language(msg::Language::Japanese);
}
