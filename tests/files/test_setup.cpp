// SPDX-License-Identifier: GPL-3.0-or-later
// files::Setup files: save then open gives the same record bit for bit on every
// page and in both forms; broken files are refused with their key and leave
// the record as it was; the text is standard JSON.
#include "files/json.h"
#include "files/records.h"
#include "files/setup.h"
#include "files_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <functional>
#include <new>

using files::Form;
using files::SetupError;
using namespace files_test;

namespace {

// Ties a record type to the two derivative functions scramble takes and to a way of setting its
// number of pendulums, so that round_trip can be written once for every page. The primary template
// has no body: a record type without a specialization below fails to compile when round_trip is
// made for it.
template <class S>
struct Page;
template <>
struct Page<DPSystem> {
    static constexpr DvdtFunction lagrange = dp_dvdt_lagrange, hamilton = dp_dvdt_hamilton;
    // Does nothing with the number; the function is here so that round_trip can call Page<S>::size
    // without asking which type it has.
    static void size(DPSystem&, int) {}
};
template <>
struct Page<DRPSystem> {
    static constexpr DvdtFunction lagrange = drp_dvdt_lagrange, hamilton = drp_dvdt_hamilton;
    static void size(DRPSystem&, int) {}
};
// This type and SMRPSystem below share the same pair of derivative functions; they differ here in
// that only SMRPSystem takes a number.
template <>
struct Page<SQRPSystem> {
    static constexpr DvdtFunction lagrange = parallel_dvdt_lagrange, hamilton = parallel_dvdt_hamilton;
    static void size(SQRPSystem&, int) {}
};
template <>
struct Page<SMRPSystem> {
    static constexpr DvdtFunction lagrange = parallel_dvdt_lagrange, hamilton = parallel_dvdt_hamilton;
    static void size(SMRPSystem& s, int n) { smrp_set_number(&s, n); }
};
template <>
struct Page<CMPSystem> {
    static constexpr DvdtFunction lagrange = cmp_dvdt_lagrange, hamilton = cmp_dvdt_hamilton;
    static void size(CMPSystem& s, int n) { cmp_set_number(&s, n); }
};
template <>
struct Page<CMRPSystem> {
    static constexpr DvdtFunction lagrange = cmrp_dvdt_lagrange, hamilton = cmrp_dvdt_hamilton;
    static void size(CMRPSystem& s, int n) { cmrp_set_number(&s, n); }
};

// Saves an arbitrary record of N pendulums through a file and opens it into
// a record of another size; the two must agree in every bit, and the reopened
// setup must write the same text.
template <class S>
void round_trip(int n, Form form, unsigned seed) {
    SCOPED_TRACE("N = " + std::to_string(n) + (form == Form::Lagrange ? ", Lagrange" : ", Hamilton"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("setup.json");

    S saved;
    // The number is set before the scrambling, so that the arbitrary values go into a record that
    // already has n pendulums.
    Page<S>::size(saved, n);
    scramble(saved, seed, form, Page<S>::lagrange, Page<S>::hamilton);
    // None of the four values is the default one (rk4, 1e-09, 10 and 1 in the default text), so a
    // reader that lost a setting and fell back on its default would be caught. The scale of -0.0
    // also tests that the sign of a zero survives.
    const files::PageSettings settings{files::IntegratorKey::Fehlberg78, 3.0e-9, 123, -0.0};
    const files::Setup setup = files::capture(saved, settings);
    files::write_setup_file(path, setup);

    S opened;
    // The target starts with another size: 3 when n is 1, otherwise 1. So apply has to change the
    // number itself, growing from 1 to 500 or shrinking from 3 to 1. On the pages whose size does
    // nothing, the target is just a freshly made record.
    Page<S>::size(opened, n == 1 ? 3 : 1);
    const files::Setup read = files::read_setup_file(path);
    files::apply(read, opened);
    // The records are compared as integers holding the bits, since comparing doubles would take
    // -0.0 for 0.0 and would find a NaN unequal to itself.
    EXPECT_EQ(record_bits(opened), record_bits(saved));
    EXPECT_EQ(read.settings.integrator, settings.integrator);
    EXPECT_EQ(read.settings.tolerance, settings.tolerance);
    EXPECT_EQ(read.settings.wait, settings.wait);
    // EXPECT_EQ could not tell here, because -0.0 == 0.0 is true; only the sign bit shows whether
    // the minus was kept.
    EXPECT_TRUE(std::signbit(read.settings.scale));
    // Writing the setup that was read must give the file's text byte for byte, so opening and
    // saving again changes nothing.
    EXPECT_EQ(files::setup_to_json(read), read_text(path));
}

template <class S>
void round_trips(std::initializer_list<int> numbers) {
    // The seed runs on over numbers and forms, so no two round trips of one type get the same
    // seed: {1, 2, 500} uses 1 and 2 for N = 1, 3 and 4 for N = 2, and 5 and 6 for N = 500.
    unsigned seed = 1;
    for (int n : numbers)
        for (Form form : {Form::Lagrange, Form::Hamilton}) round_trip<S>(n, form, seed++);
}

}  // namespace

// On the pages of fixed size the number given is only a label in the trace. The pages that take a
// number are run at 1, at 2 and at a large 500.
TEST(SetupFile, SaveThenOpenKeepsEveryBit) {
    round_trips<DPSystem>({2});
    round_trips<DRPSystem>({2});
    round_trips<SQRPSystem>({4});
    round_trips<SMRPSystem>({1, 2, 500});
    round_trips<CMPSystem>({1, 2, 500});
    round_trips<CMRPSystem>({1, 2, 500});
}

// Our text is JSON that another reader takes too, with the same numbers
// (Qt's reader drops the sign of a zero, which is why we read our own).
TEST(SetupFile, TextIsStandardJson) {
    for (const sim::System& page : sim::systems()) {
        CMRPSystem scrambled;
        cmrp_set_number(&scrambled, 7);
        scramble(scrambled, 99, Form::Hamilton, cmrp_dvdt_lagrange, cmrp_dvdt_hamilton);
        // Pages are told apart by address, which works because systems() and system_of refer to
        // the same objects. Only this one page gets arbitrary values; the others are written with
        // their defaults.
        const files::Setup setup = &page == &sim::system_of<CMRPSystem>() ? files::capture(scrambled, {}) : files::default_setup(page);
        const std::string text = files::setup_to_json(setup);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
        const QJsonObject o = doc.object();
        EXPECT_EQ(o.value("format").toString(), "ondivar-setup");
        EXPECT_EQ(o.value("page").toString().toStdString(), page.key);
        const QJsonArray state = o.value("state").toArray();
        // An ASSERT and not an EXPECT, because the loop below goes by the setup's dimension and
        // would mean little on an array of another length.
        ASSERT_EQ(state.size(), setup.dimension());
        // Comparing as doubles lets a zero pass whose sign Qt has dropped, while any other
        // difference in value still fails.
        for (int i = 0; i < setup.dimension(); ++i) EXPECT_EQ(state.at(i).toDouble(), setup.state[size_t(i)]);
        EXPECT_EQ(o.value("time").toDouble(), setup.time());
    }
}

// A file that starts with a UTF-8 byte order mark, as some editors save
// one, opens as the same text without it would (RFC 8259 lets a reader pass
// over it); what is saved again has none.
TEST(SetupFile, AByteOrderMarkAtTheStartIsPassedOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marked = dir.filePath("marked.json");
    const QString saved = dir.filePath("saved.json");
    CMRPSystem scrambled;
    cmrp_set_number(&scrambled, 7);
    scramble(scrambled, 41, Form::Hamilton, cmrp_dvdt_lagrange, cmrp_dvdt_hamilton);
    // One setup has simple default numbers and no number of pendulums, the other has arbitrary
    // values and seven pendulums, so the mark is tried before both kinds of text.
    for (const files::Setup& setup : {files::default_setup(sim::system_of<DPSystem>()), files::capture(scrambled, {})}) {
        SCOPED_TRACE(std::string(setup.system->key));
        const std::string text = files::setup_to_json(setup);
        write_text(marked, "\xEF\xBB\xBF" + text);
        files::Setup read;
        // The setup is declared outside the macro so that it outlives the statement; the ASSERT
        // ends the test on a throw, before an empty setup could be compared.
        ASSERT_NO_THROW(read = files::read_setup_file(marked));
        EXPECT_EQ(files::setup_to_json(read), text);
        files::write_setup_file(saved, read);
        // Equality with the unmarked text shows that the mark is neither kept in the setup nor
        // written back.
        EXPECT_EQ(read_text(saved), text);
    }
}

TEST(SetupFile, DefaultsAreThePagesAtStart) {
    const files::Setup dp = files::default_setup(sim::system_of<DPSystem>());
    // A freshly made record is the reference, so a changed default in the record has to be
    // followed by default_setup or this test fails.
    DPSystem record;
    EXPECT_EQ(dp.field("mass"), (std::vector<double>{record.mass1, record.mass2}));
    EXPECT_EQ(dp.state, std::vector<double>(record.initial, record.initial + 4));
    EXPECT_EQ(dp.count, 0);
    EXPECT_EQ(dp.settings.wait, 10);
    // The edits of the broken files below search for "number": 10 and "number": 6 in the default
    // texts, so a change of these defaults has to be made there too.
    EXPECT_EQ(files::default_setup(sim::system_of<SMRPSystem>()).number, 10);
    EXPECT_EQ(files::default_setup(sim::system_of<CMPSystem>()).number, 6);
    EXPECT_EQ(files::default_setup(sim::system_of<CMRPSystem>()).number, 6);
    // On every page the default must start from its initial values and be accepted by the reader.
    // The broken files below are edited from such default texts, so a refusal there comes from the
    // edit.
    for (const sim::System& page : sim::systems()) {
        const files::Setup s = files::default_setup(page);
        EXPECT_EQ(s.form, Form::Lagrange);
        EXPECT_EQ(s.initial, s.state);
        EXPECT_NO_THROW(files::setup_from_json(files::setup_to_json(s), "x.json"));
    }
}

// --- broken files -----------------------------------------------------------

namespace {

// The text with the first `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        // Reports a failure but goes on with the unchanged text. The fatal macros return without a
        // value and so cannot be used in a function that returns a string. Without the report, an
        // edit that no longer matches the format would go unnoticed here.
        ADD_FAILURE() << "no " << from;
    } else {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The text without the line holding key.
std::string without(const std::string& text, const std::string& key) {
    // The quotes and the colon make this match the member's name and not a value with the same
    // letters. The key has to be there: otherwise end is npos and the second substr throws
    // std::out_of_range.
    const std::size_t at = text.find("\"" + key + "\":");
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    // The first piece stops before the newline in front of the line and the second starts with the
    // newline behind it, so exactly one newline is left between the neighbours. This relies on
    // each member standing on a line of its own.
    std::string out = text.substr(0, begin) + text.substr(end);
    // The last member has no comma after it.
    const std::size_t last = out.find(",\n}");
    // If the last member was cut, the one before it still ends in a comma. The reader would then
    // complain of a trailing comma and not of the missing key, so ",\n}" becomes "\n}".
    if (last != std::string::npos) out.replace(last, 3, "\n}");
    return out;
}

// The pointer from find_system is used unchecked, so page has to be the key of an existing system.
std::string text_of(const char* page) { return files::setup_to_json(files::default_setup(*sim::find_system(page))); }

// One row of the table: edit gets the valid default text of the page and returns the broken one,
// and key and message say what the error must tell. A new case needs only a new row.
struct Broken {
    const char* name;
    const char* page;  // the system's key
    // A std::function and not a plain function pointer, because one row captures big_number.
    std::function<std::string(const std::string&)> edit;
    const char* key;       // the key the error names ("" for none)
    const char* message;   // a piece of the message
};

}  // namespace

TEST(SetupFile, BrokenFilesAreRefusedAndChangeNothing) {
    const std::string big_number = std::to_string(kSMRPMaxNumber + 1);
    // Some rows sit just past a limit: a count of 2147483648 is one more than the largest int.
    // With "number" cut from 6 to 5, the arrays still hold 6 values, and the error names mass, not
    // number. For the marks, the first one takes up no column, so a second one right behind it is
    // at column 1, and behind the brace at column 2.
    const std::vector<Broken> table = {
        {"empty", "dp", [](auto&) { return std::string(); }, "", "文書が空です"},
        {"not an object", "dp", [](auto&) { return std::string("[1, 2]"); }, "", "オブジェクトではありません"},
        {"cut short", "dp", [](auto& t) { return t.substr(0, t.size() / 2); }, "", "行"},
        {"garbage after", "dp", [](auto& t) { return t + "x"; }, "", "余分な文字"},
        // Only one byte order mark, and only as the first bytes, is passed
        // over; columns count from after it, as an editor shows them.
        {"two byte order marks", "dp", [](auto& t) { return "\xEF\xBB\xBF\xEF\xBB\xBF" + t; }, "",
         "1 行 1 桁目"},
        {"a byte order mark after a blank", "dp", [](auto& t) { return " \xEF\xBB\xBF" + t; }, "",
         "1 行 2 桁目"},
        {"a byte order mark after the object's brace", "dp",
         [](auto& t) { return "\xEF\xBB\xBF" + replaced(t, "{", "{\xEF\xBB\xBF"); }, "", "1 行 2 桁目"},
        {"NaN", "dp", [](auto& t) { return replaced(t, "\"gravity\": 9.80665", "\"gravity\": NaN"); },
         "", "値があるべき所"},
        {"trailing comma", "dp", [](auto& t) { return replaced(t, "\n}", ",\n}"); }, "", "キーの文字列"},
        {"another format", "dp",
         [](auto& t) { return replaced(t, "ondivar-setup", "ondivar-picture"); }, "format", "ondivar-setup"},
        {"no format", "dp", [](auto& t) { return without(t, "format"); }, "format", "がありません"},
        {"version 2", "dp", [](auto& t) { return replaced(t, "\"version\": 1", "\"version\": 2"); },
         "version", "読めるのは 1"},
        {"version as text", "dp",
         [](auto& t) { return replaced(t, "\"version\": 1", "\"version\": \"1\""); }, "version", "数ではありません"},
        {"unknown page", "dp", [](auto& t) { return replaced(t, "\"dp\"", "\"tp\""); }, "page", "ページ"},
        {"unknown form", "dp", [](auto& t) { return replaced(t, "lagrange", "newton"); }, "form",
         "hamilton"},
        {"unknown integrator", "dp", [](auto& t) { return replaced(t, "\"rk4\"", "\"euler\""); },
         "integrator", "rkf78"},
        {"missing mass", "dp", [](auto& t) { return without(t, "mass"); }, "mass", "がありません"},
        {"missing time", "dp", [](auto& t) { return without(t, "time"); }, "time", "がありません"},
        {"unknown key", "dp",
         [](auto& t) { return replaced(t, "\"mass\":", "\"colour\": 1,\n  \"mass\":"); }, "colour", "不明"},
        {"number on a page of two", "dp",
         [](auto& t) { return replaced(t, "\"mass\":", "\"number\": 2,\n  \"mass\":"); }, "number", "不明"},
        {"key twice", "dp",
         [](auto& t) { return replaced(t, "\"mass\":", "\"gravity\": 1,\n  \"mass\":"); }, "gravity", "二度"},
        {"mass as a number", "dp", [](auto& t) { return replaced(t, "\"mass\": [1, 1]", "\"mass\": 1"); },
         "mass", "配列ではありません"},
        {"mass of three", "dp",
         [](auto& t) { return replaced(t, "\"mass\": [1, 1]", "\"mass\": [1, 1, 1]"); }, "mass", "長さが 2"},
        {"text in mass", "dp",
         [](auto& t) { return replaced(t, "\"mass\": [1, 1]", "\"mass\": [1, \"1\"]"); }, "mass", "2 番目の値が数"},
        {"gravity as an array", "dp",
         [](auto& t) { return replaced(t, "\"gravity\": 9.80665", "\"gravity\": [9.80665]"); }, "gravity",
         "数ではありません"},
        {"scale as an object", "dp", [](auto& t) { return replaced(t, "\"scale\": 1", "\"scale\": {}"); },
         "scale", "数ではありません"},
        {"gravity past a double", "dp",
         [](auto& t) { return replaced(t, "\"gravity\": 9.80665", "\"gravity\": 1e400"); }, "gravity", "double の範囲"},
        {"length past a double", "dp",
         [](auto& t) { return replaced(t, "\"length\": [1, 1]", "\"length\": [1, -2e308]"); }, "length", "2 番目"},
        {"a negative wait", "dp", [](auto& t) { return replaced(t, "\"wait\": 10", "\"wait\": -1"); },
         "wait", "範囲にありません"},
        {"a wait of two hours", "dp",
         [](auto& t) { return replaced(t, "\"wait\": 10", "\"wait\": 7200000"); }, "wait", "3600000"},
        {"a wait of half a millisecond", "dp",
         [](auto& t) { return replaced(t, "\"wait\": 10", "\"wait\": 0.5"); }, "wait", "整数ではありません"},
        {"tolerance 0", "dp",
         [](auto& t) { return replaced(t, "\"tolerance\": 1e-09", "\"tolerance\": 0"); }, "tolerance", "0 より大きく"},
        {"state of five", "dp",
         [](auto& t) { return replaced(t, "\"state\": [", "\"state\": [0, "); }, "state", "長さが 4"},
        {"a negative count", "dp", [](auto& t) { return replaced(t, "\"count\": 0", "\"count\": -1"); },
         "count", "範囲"},
        {"a count past an int", "dp",
         [](auto& t) { return replaced(t, "\"count\": 0", "\"count\": 2147483648"); }, "count", "範囲"},
        {"time elsewhere", "dp", [](auto& t) { return replaced(t, "\"time\": 0", "\"time\": 0.5"); },
         "time", "一致しません"},
        {"time past a double", "dp",
         [](auto& t) {
             // Both numbers are valid alone, as 2000000000 fits an int, but the time is step times
             // count: 1e300 * 2e9 = 2e309, past the largest double of about 1.8e308. The error
             // therefore names time, not step or count.
             return replaced(replaced(t, "\"step\": 0.01", "\"step\": 1e300"), "\"count\": 0", "\"count\": 2000000000");
         },
         "time", "有限の数ではありません"},
        {"invalid UTF-8", "dp", [](auto& t) { return replaced(t, "\"dp\"", "\"d\xC0\xAF\""); }, "",
         "UTF-8"},
        {"no number", "cmp", [](auto& t) { return without(t, "number"); }, "number", "がありません"},
        {"no pendulum", "cmp", [](auto& t) { return replaced(t, "\"number\": 6", "\"number\": 0"); }, "number",
         "1 から"},
        {"half a pendulum", "cmrp", [](auto& t) { return replaced(t, "\"number\": 6", "\"number\": 2.5"); },
         "number", "整数ではありません"},
        {"past the parallel page's bound", "smrp",
         [&](auto& t) { return replaced(t, "\"number\": 10", "\"number\": " + big_number); }, "number",
         "範囲にありません"},
        {"past the chain's bound", "cmp",
         [](auto& t) { return replaced(t, "\"number\": 6", "\"number\": " + std::to_string(kCMPMaxNumber + 1)); },
         "number", "範囲にありません"},
        {"past the rigid chain's bound", "cmrp",
         [](auto& t) { return replaced(t, "\"number\": 6", "\"number\": " + std::to_string(kCMRPMaxNumber + 1)); },
         "number", "範囲にありません"},
        {"number and arrays disagree", "cmp", [](auto& t) { return replaced(t, "\"number\": 6", "\"number\": 5"); },
         "mass", "長さが 5"},
        {"deep nesting", "dp",
         [](auto& t) { return replaced(t, "\"scale\": 1", "\"scale\": " + std::string(100, '[') + std::string(100, ']')); },
         "", "入れ子"},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The blank in the name checks that the message quotes the path as it is.
    const QString path = dir.filePath("broken setup.json");
    for (const Broken& row : table) {
        SCOPED_TRACE(row.name);
        write_text(path, row.edit(text_of(row.page)));
        // The page's record, arbitrary, must come out of a refused open as it
        // went in.
        CMPSystem record;
        // The record is made anew for each row with the same seed, so one row cannot affect the
        // next.
        cmp_set_number(&record, 4);
        scramble(record, 5, Form::Hamilton, cmp_dvdt_lagrange, cmp_dvdt_hamilton);
        const std::vector<std::uint64_t> before = record_bits(record);
        try {
            // The record is a CMPSystem although many rows are for other pages. If such a broken
            // file were accepted by the reader, apply would throw std::invalid_argument for the
            // wrong page, and the second handler would report it as another error.
            files::apply(files::read_setup_file(path), record);
            ADD_FAILURE() << "opened";
        } catch (const SetupError& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.key(), row.key) << message;
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the quoted path.
            EXPECT_EQ(message.rfind("'" + utf8(path) + "' を開けません: ", 0), 0u) << message;
            EXPECT_NE(message.find(row.message), std::string::npos) << message;
            if (*row.key) {
                EXPECT_NE(message.find(std::string("キー \"") + row.key + "\""), std::string::npos) << message;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "another error: " << e.what();
        }
        // Stands after the handlers so that it is checked however the open ended.
        EXPECT_EQ(record_bits(record), before);
    }
}

// The first bad key in the order of the file is the one named.
TEST(SetupFile, TheFirstBadKeyIsNamed) {
    std::string text = text_of("dp");
    // Gravity is broken first here, yet mass is expected: what counts is the place in the text,
    // not the order of these edits.
    text = replaced(text, "\"gravity\": 9.80665", "\"gravity\": \"g\"");
    text = replaced(text, "\"mass\": [1, 1]", "\"mass\": [1]");
    try {
        files::setup_from_json(text, "a.json");
        FAIL();
    } catch (const SetupError& e) {
        EXPECT_EQ(e.key(), "mass") << e.what();
    }
}

TEST(SetupFile, FilesPastTheBoundAreRefusedUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.json");
    {
        // The inner block closes the file before it is read, and lets the path be used again
        // below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(files::kMostSetupBytes + 1));  // sparse: no 64 MiB are written
    }
    try {
        files::read_setup_file(path);
        FAIL();
    } catch (const SetupError& e) {
        EXPECT_NE(std::string(e.what()).find("64 MiB"), std::string::npos) << e.what();
    }
    // A file of exactly the bound is read (and refused for what it holds).
    {
        QFile f(path);
        // Cuts the same file by one byte, to exactly the bound. Resizing by name needs no open.
        ASSERT_TRUE(f.resize(files::kMostSetupBytes));
    }
    try {
        files::read_setup_file(path);
        FAIL();
    } catch (const SetupError& e) {
        // The file is still refused, but now for its contents, so the message must not speak of
        // the bound. Together with the check above this fixes the limit to the byte.
        EXPECT_EQ(std::string(e.what()).find("64 MiB"), std::string::npos) << e.what();
    }
    EXPECT_THROW(files::read_setup_file(dir.filePath("missing.json")), SetupError);
}

// apply checks a setup made in code as a file's is checked, and a refused
// allocation leaves the record as it was.
TEST(SetupFile, ApplyIsAllOrNothing) {
    CMRPSystem record;
    cmrp_set_number(&record, 3);
    scramble(record, 11, Form::Lagrange, cmrp_dvdt_lagrange, cmrp_dvdt_hamilton);
    const std::vector<std::uint64_t> before = record_bits(record);

    files::Setup wrong = files::default_setup(sim::system_of<CMRPSystem>());
    // No file can bring an infinity in, since the reader refuses words such as Infinity and
    // numbers past a double; only a setup changed in code can hold one, so apply has to look for
    // itself.
    wrong.field("inertia")[2] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(files::apply(wrong, record), SetupError);
    EXPECT_EQ(record_bits(record), before);

    // A setup of another page is a mistake of the caller and not of a file, hence a different
    // exception from the one above.
    EXPECT_THROW(files::apply(files::default_setup(sim::system_of<CMPSystem>()), record), std::invalid_argument);
    EXPECT_EQ(record_bits(record), before);

    // Made before the loop, so that its own allocations are not among those counted.
    const files::Setup good = files::default_setup(sim::system_of<CMRPSystem>());
    // Each turn lets one more allocation succeed before the next one fails, so every point where
    // apply can run out of memory is tried in turn. If apply needed three allocations, turns 0, 1
    // and 2 would throw and turn 3 would get through and leave the loop. The limit of 100 keeps a
    // failure from looping for ever.
    for (int successes = 0; successes < 100; ++successes) {
        fail_allocations_after(successes);
        try {
            files::apply(good, record);
            fail_allocations_after(-1);
            break;
        } catch (const std::bad_alloc&) {
            // Turned off before the check, because record_bits returns a vector and needs memory
            // itself.
            fail_allocations_after(-1);
            EXPECT_EQ(record_bits(record), before) << successes;
        }
    }
    // The record had 3 pendulums and the default has 6, so this shows that the loop ended with a
    // successful apply and not by reaching its limit.
    EXPECT_EQ(record.number, 6);
}

TEST(SetupFile, WriteRefusesWhatCannotBeOpened) {
    QTemporaryDir dir;
    files::Setup s = files::default_setup(sim::system_of<DPSystem>());
    s.state[1] = std::numeric_limits<double>::quiet_NaN();
    const QString path = dir.filePath("s.json");
    try {
        files::write_setup_file(path, s);
        FAIL();
    } catch (const SetupError& e) {
        EXPECT_EQ(e.key(), "state");
        EXPECT_NE(std::string(e.what()).find("に保存できません"), std::string::npos);
    }
    // The setup has to be refused before a file is made: not even an empty or partial one may be
    // left behind.
    EXPECT_FALSE(QFile::exists(path));
    // A folder that cannot be: a path under a regular file.
    write_text(dir.filePath("plain"), "x");
    EXPECT_THROW(files::write_setup_file(dir.filePath("plain/s.json"), files::default_setup(sim::system_of<CMPSystem>())),
                 SetupError);
}

// The reader's own corners: numbers exactly as RFC 8259 has them, strings
// with escapes and every UTF-8 form.
TEST(SetupJson, NumbersAndStrings) {
    using files::json::parse_object;
    // The fifth name is written wholly in escapes: e, é and a surrogate pair that must be joined
    // into one character of four UTF-8 bytes. Its value mixes raw UTF-8 with an escaped newline.
    const auto members = parse_object(
        "{\"a\": -0, \"b\": 5e-324, \"c\": 1.7976931348623157e308, \"d\": [0.1, -2E+3], "
        "\"\\u0065\\u00e9\\ud83d\\ude00\": \"\xE3\x81\x82\\n\", \"f\": 1e-400}");
    ASSERT_EQ(members.size(), 6u);
    EXPECT_TRUE(std::signbit(members[0].second.number));
    // 5e-324 is the smallest double above zero, so a reader that flushed subnormal numbers to zero
    // would fail here.
    EXPECT_EQ(members[1].second.number, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(members[2].second.number, std::numeric_limits<double>::max());
    EXPECT_EQ(members[3].second.numbers, (std::vector<double>{0.1, -2000.0}));
    EXPECT_EQ(members[4].first, "e\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(members[4].second.string, "\xE3\x81\x82\n");
    // 1e-400 is correct JSON but too small for a double. The parser marks it and does not throw,
    // which leaves it to the caller to refuse the number together with its key, as the row with
    // gravity 1e400 expects.
    EXPECT_FALSE(members[5].second.in_range);
    // Besides wrong numbers and punctuation, these hold a lone surrogate as an escape and the same
    // one as raw bytes (ED A0 80), a raw tab in a string, and a lead byte F5, which would go past
    // U+10FFFF.
    for (const char* bad : {"{\"a\": 01}", "{\"a\": +1}", "{\"a\": .5}", "{\"a\": 1.}", "{\"a\": 1e}", "{\"a\": Infinity}",
                            "{\"a\": \"\\ud800\"}", "{\"a\": \"\t\"}", "{\"a\": \"\\x\"}", "{\"a\" 1}", "{'a': 1}",
                            "{\"a\": \"\xED\xA0\x80\"}", "{\"a\": \"\xF5\x80\x80\x80\"}", "{\"a\": 1} {}",
                            "{\"a\": [1,]}", "{\"a\": tru}", "{\"a\": 1 /* */}"}) {
        EXPECT_THROW(parse_object(bad), files::json::SyntaxError) << bad;
    }
    // Values where too few digits or careless rounding would show: 1/3 has no finite decimal form,
    // 1e23 and 123456789012345678 are not exactly doubles, and the last two are the smallest
    // subnormal and the smallest normal double.
    for (double v : {0.1, 1.0 / 3.0, 1e22, 1e23, 123456789012345678.0, -0.0, 5e-324, 2.2250738585072014e-308}) {
        const auto back = parse_object("{\"v\": " + files::json::number_text(v) + "}");
        // Compares the bytes, since == would let -0.0 come back as 0.0.
        EXPECT_EQ(std::memcmp(&back[0].second.number, &v, sizeof v), 0) << files::json::number_text(v);
    }
}
