// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a run: its form whatever the locale, the states of a run read
// back bit for bit, and failures that leave no half file.
#include "files/csv.h"
#include "files/json.h"
#include "files_test_support.h"
#include "runner/simulation.h"

#include <charconv>
#include <clocale>
#include <csignal>
#include <sys/resource.h>

#include <QDir>

using namespace files_test;

namespace {

// The fields of each line (CR LF ended), split at the commas.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        lines.push_back(fields);
        at = end + 2;
    }
    return lines;
}

double number(const std::string& field) {
    double v = std::numeric_limits<double>::quiet_NaN();
    if (field.empty()) return v;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == field.data() + field.size()) << field;
    return v;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Csv, HeaderAndRowsWhateverTheLocale) {
    EXPECT_EQ(files::csv_header(2, files::Form::Lagrange), "t,theta_1,theta_2,omega_1,omega_2,energy\r\n");
    EXPECT_EQ(files::csv_header(3, files::Form::Hamilton), "t,theta_1,theta_2,theta_3,p_1,p_2,p_3,energy\r\n");
    const double state[] = {-0.0, 0.1, 1e300, -2.5};
    const std::string expected = "0.30000000000000004,-0,0.1,1e+300,-2.5,\r\n";
    // A locale whose decimal point is a comma, where the machine has one.
    const char* const comma_locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    std::string old = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : comma_locales)
        if (std::setlocale(LC_ALL, locale)) break;
    std::string row;
    files::append_csv_row(row, 0.1 + 0.2, state, 2, std::numeric_limits<double>::quiet_NaN());
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(row, expected);
}

// A short run of each kind of record, written by write_csv_file, reads back
// to the states the page's step went through, bit for bit, with the model's
// energy of each.
TEST(Csv, ARunReadsBackToTheStatesStepped) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    for (files::Form form : {files::Form::Lagrange, files::Form::Hamilton}) {
        SCOPED_TRACE(form == files::Form::Lagrange ? "Lagrange" : "Hamilton");
        // The record stepped the page's way, every state kept.
        CMRPSystem s;
        cmrp_set_number(&s, 3);
        for (int i = 0; i < 6; ++i) s.state[i] = s.initial[i] = 0.3 * i - 0.5;
        s.dvdt = form == files::Form::Lagrange ? cmrp_dvdt_lagrange : cmrp_dvdt_hamilton;
        std::vector<double> times;
        std::vector<std::vector<double>> states;
        std::vector<double> energies;
        for (int k = 0; k <= 40; ++k) {
            const double t = s.t0 + s.count * s.step;
            clear_fp_errors();
            times.push_back(t);
            states.emplace_back(s.state, s.state + 6);
            energies.push_back(form == files::Form::Lagrange ? cmrp_energy_lagrange(&s, t, s.state)
                                                             : cmrp_energy_hamilton(&s, t, s.state));
            tick_step(s, &s, 6);
        }
        files::write_csv_file(path, 3, form, times.size(), [&](std::size_t i) {
            return files::CsvSample{times[i], states[i].data(), energies[i]};
        });
        const auto lines = parse_csv(read_text(path));
        ASSERT_EQ(lines.size(), times.size() + 1);
        EXPECT_EQ(lines[0][4], form == files::Form::Lagrange ? "omega_1" : "p_1");
        for (std::size_t i = 0; i < times.size(); ++i) {
            const auto& f = lines[i + 1];
            ASSERT_EQ(f.size(), 8u);
            EXPECT_TRUE(same_bits(number(f[0]), times[i])) << i;
            for (int j = 0; j < 6; ++j) EXPECT_TRUE(same_bits(number(f[1 + j]), states[i][j])) << i << " " << j;
            EXPECT_TRUE(same_bits(number(f[7]), energies[i])) << i;
        }
    }
}

// The runner's rows are the same states: the simulation's run handed to the
// CSV writer, against the record stepped by hand.
TEST(Csv, TheRunnersRowsAreThePagesStates) {
    const files::Setup setup = files::default_setup(sim::system_of<DPSystem>());
    runner::Simulation simulation(setup);
    std::string text;
    simulation.run(30, 4, [&](double t, const double* y, double e) { files::append_csv_row(text, t, y, 2, e); });
    DPSystem s;
    vector_copy(4, s.initial, s.state);
    std::string expected;
    for (int k = 0; k <= 30; ++k) {
        if (k % 4 == 0 || k == 30) {
            const double t = s.t0 + s.count * s.step;
            clear_fp_errors();
            files::append_csv_row(expected, t, s.state, 2, dp_energy_lagrange(&s, t, s.state));
        }
        if (k < 30) tick_step(s, &s, 4);
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(parse_csv(text).size(), 9u);  // steps 0, 4, ..., 28, and 30
}

TEST(Csv, AFolderThatCannotBeIsReported) {
    QTemporaryDir dir;
    write_text(dir.filePath("plain"), "x");
    const double state[4] = {};
    try {
        files::write_csv_file(dir.filePath("plain/run.csv"), 2, files::Form::Lagrange, 1,
                              [&](std::size_t) { return files::CsvSample{0.0, state, 0.0}; });
        FAIL();
    } catch (const files::CsvError& e) {
        EXPECT_NE(std::string(e.what()).find("に書き込めません"), std::string::npos) << e.what();
    }
}

// A full disk, as a file size limit makes it: the export fails with its
// message, the old file at the path is whole and no temporary file is left.
TEST(Csv, AFullDiskLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    write_text(path, "the old export\r\n");
    const double state[40] = {};
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    std::string message;
    try {
        files::write_csv_file(path, 20, files::Form::Hamilton, 100000,
                              [&](std::size_t i) { return files::CsvSample{0.01 * double(i), state, 1.0 / 3.0}; });
    } catch (const files::CsvError& e) {
        refused = true;
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(refused);
    EXPECT_NE(message.find("'" + utf8(path) + "' に書き込めません"), std::string::npos) << message;
    EXPECT_EQ(read_text(path), "the old export\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"run.csv"});
}
