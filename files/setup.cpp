// SPDX-License-Identifier: GPL-3.0-or-later
// Setup files: the checks, the writer and the reader (see setup.h).
#include "files/setup.h"

#include "files/json.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <climits>
#include <cmath>
#include <string>

namespace files {

namespace {

// The reader compares this text exactly. The writer puts it first, but the reader finds it at any
// position.
constexpr std::string_view kFormat = "ondivar-setup";

// what, then the message `why` about the key, whose first argument is the
// key and the others `more`.
[[noreturn]] void refuse(const msg::Message& what, std::string_view key, msg::Id why,
                         std::vector<msg::Message> more = {}) {
    // The key is always argument one, so check_range's value, least and most become arguments two
    // to four. The key also goes into the SetupError on its own.
    std::vector<msg::Message> arguments{std::string(key)};
    for (msg::Message& m : more) arguments.push_back(std::move(m));
    throw SetupError(msg::Message(what).then(msg::Message(why, std::move(arguments))), std::string(key));
}

std::string integer_text(long long v) { return std::to_string(v); }

// The checks of the values, shared by the reader and validate_setup.
void check_finite(const msg::Message& what, std::string_view key, const std::vector<double>& values,
                  bool array) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // False for NaN and for both infinities. Entries are counted from one in the message: a
        // NaN at values[2] is reported as entry 3. A single number is reported without an index.
        if (!std::isfinite(values[i])) {
            if (array) refuse(what, key, msg::Id::KeyEntryNotFinite, {integer_text(static_cast<long long>(i) + 1)});
            refuse(what, key, msg::Id::KeyNotFinite);
        }
    }
}

// Both bounds are inclusive. Working in long long lets callers pass INT_MAX as a bound and report
// a value far beyond int without narrowing it first.
void check_range(const msg::Message& what, std::string_view key, long long v, long long least, long long most) {
    if (v < least || v > most)
        refuse(what, key, msg::Id::KeyOutOfRange, {integer_text(v), integer_text(least), integer_text(most)});
}

void check_tolerance(const msg::Message& what, double tolerance) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. 0
    // is refused, 1 is accepted.
    if (!(tolerance > 0.0 && tolerance <= 1.0)) refuse(what, "tolerance", msg::Id::KeyToleranceOutOfRange);
}

void check_time(const msg::Message& what, const Setup& s, bool given, double given_time) {
    // Needs a "step" field holding a value, so both callers come here only after the fields have
    // been gone through.
    const double t = s.time();
    // Finite parts can still overflow together: t0 = 0, count = 2 and step = 1e308 give infinity.
    if (!std::isfinite(t)) refuse(what, "time", msg::Id::KeyTimeNotFinite);
    // Compared exactly, with no tolerance. The writer uses the same expression and prints
    // round-trip text, so its own files agree to the bit. With t0 = 0, count = 3 and step = 0.1
    // the time is 0.30000000000000004, and a hand-written 0.3 is refused.
    if (given && !(given_time == t)) refuse(what, "time", msg::Id::KeyTimeDisagrees, {json::number_text(t)});
}

// --- reading the members of the file ----------------------------------------

class Reader {
public:
    // Holds the members by reference, so they must outlive the Reader and whatever find, need and
    // text hand out.
    Reader(const json::Members& members, msg::Message what) : members_(members), what_(std::move(what)) {}

    // A linear search that stops at the first match, which is the only one because parse_object
    // refuses a repeated key. Null means the key is absent.
    const json::Value* find(std::string_view key) const {
        for (const auto& [name, value] : members_)
            if (name == key) return &value;
        return nullptr;
    }

    const json::Value& need(std::string_view key) const {
        const json::Value* v = find(key);
        if (!v) refuse(what_, key, msg::Id::KeyMissing);
        return *v;
    }

    const std::string& text(std::string_view key, const json::Value& v) const {
        if (v.kind != json::Kind::String) refuse(what_, key, msg::Id::KeyNotString);
        return v.string;
    }

    double real(std::string_view key, const json::Value& v) const {
        if (v.kind != json::Kind::Number) refuse(what_, key, msg::Id::KeyNotNumber);
        // Tested before the number is used: a text such as 1e999 is valid JSON but leaves NaN in
        // v.number.
        if (!v.in_range) refuse(what_, key, msg::Id::KeyBeyondDouble);
        return v.number;
    }

    long long integer(std::string_view key, const json::Value& v, long long least, long long most) const {
        const double x = real(key, v);
        // Judged by value, not by spelling: 3, 3.0 and 3e0 all give 3, while 3.5 is refused.
        if (x != std::floor(x)) refuse(what_, key, msg::Id::KeyNotInteger);
        // Must precede the cast, which is undefined for a double outside long long, such as 1e30.
        // The limit also lies below 2^53 (about 9.007e15), up to which doubles represent every
        // integer exactly.
        if (x < -9.0e15 || x > 9.0e15) refuse(what_, key, msg::Id::KeyTooLarge);
        const auto n = static_cast<long long>(x);
        check_range(what_, key, n, least, most);
        return n;
    }

    std::vector<double> array(std::string_view key, const json::Value& v, std::size_t length) const {
        // An array with a non-number in it has a kind of its own, so it is caught before the
        // general test below; the message can then name the offending entry instead of denying
        // that the value is an array. Length is checked next, and range last.
        if (v.kind == json::Kind::Array)
            refuse(what_, key, msg::Id::KeyEntryNotNumber,
                   {integer_text(static_cast<long long>(v.first_not_number) + 1)});
        if (v.kind != json::Kind::Numbers) refuse(what_, key, msg::Id::KeyNotArray);
        if (v.numbers.size() != length)
            refuse(what_, key, msg::Id::KeyArrayLength,
                   {integer_text(static_cast<long long>(length)), integer_text(static_cast<long long>(v.numbers.size()))});
        if (v.first_out_of_range != json::Value::npos)
            refuse(what_, key, msg::Id::KeyEntryBeyondDouble,
                   {integer_text(static_cast<long long>(v.first_out_of_range) + 1)});
        return v.numbers;
    }

private:
    const json::Members& members_;
    msg::Message what_;
};

// Null for a name the system does not have, which setup_from_json reports as an unknown key.
const sim::Field* find_field(const sim::System& system, std::string_view key) {
    for (const sim::Field& f : system.fields)
        if (f.name == key) return &f;
    return nullptr;
}

}  // namespace

std::string_view form_key(Form form) { return form == Form::Lagrange ? "lagrange" : "hamilton"; }

// On false, form keeps the value it had.
bool form_from_key(std::string_view key, Form& form) {
    if (key == "lagrange")
        form = Form::Lagrange;
    else if (key == "hamilton")
        form = Form::Hamilton;
    else
        return false;
    return true;
}

// The one place where these keys are spelled: the writer prints them from here and
// integrator_from_key compares against them, so changing one makes files with the old spelling
// unreadable.
std::string_view integrator_key(IntegratorKey integrator) {
    switch (integrator) {
    case IntegratorKey::RungeKutta4: return "rk4";
    case IntegratorKey::DormandPrince54: return "dopri5";
    case IntegratorKey::Fehlberg78: return "rkf78";
    }
    // Reached only for a value that is none of the enumerators, for instance from a cast.
    return "rk4";
}

IntegratorKind integrator_kind(IntegratorKey integrator) {
    switch (integrator) {
    case IntegratorKey::RungeKutta4: return IntegratorKind::RungeKutta4;
    case IntegratorKey::DormandPrince54: return IntegratorKind::DormandPrince54;
    case IntegratorKey::Fehlberg78: return IntegratorKind::Fehlberg78;
    }
    return IntegratorKind::RungeKutta4;
}

// The inverse of integrator_kind; the two switches have to be extended together for a round trip
// to keep the choice.
IntegratorKey integrator_key_of(IntegratorKind kind) {
    switch (kind) {
    case IntegratorKind::RungeKutta4: return IntegratorKey::RungeKutta4;
    case IntegratorKind::DormandPrince54: return IntegratorKey::DormandPrince54;
    case IntegratorKind::Fehlberg78: return IntegratorKey::Fehlberg78;
    }
    return IntegratorKey::RungeKutta4;
}

bool integrator_from_key(std::string_view key, IntegratorKey& integrator) {
    // A new enumerator has to be added to this list as well, otherwise its key would be written
    // but refused on reading.
    for (IntegratorKey k : {IntegratorKey::RungeKutta4, IntegratorKey::DormandPrince54, IntegratorKey::Fehlberg78}) {
        if (integrator_key(k) == key) {
            integrator = k;
            return true;
        }
    }
    return false;
}

double Setup::time() const {
    const std::vector<double>& step = field("step");
    // Derived from the step count rather than summed step by step, so it can be recomputed exactly
    // from the stored parts: t0 = 1, count = 4 and step = 0.25 give 2. An empty step field throws
    // std::out_of_range.
    return t0 + static_cast<double>(count) * step.at(0);
}

const std::vector<double>& Setup::field(std::string_view name) const {
    for (const SetupField& f : fields)
        if (f.name == name) return f.values;
    throw std::out_of_range("the setup has no field " + std::string(name));
}

std::vector<double>& Setup::field(std::string_view name) {
    // Casting const away is allowed because this overload runs only on a non-const Setup. A
    // missing name throws just as in the const overload.
    return const_cast<std::vector<double>&>(static_cast<const Setup&>(*this).field(name));
}

void validate_setup(const Setup& s, const msg::Message& what) {
    // s.system must not be null. The number of pendulums is checked first because the expected
    // lengths below depend on it.
    const sim::System& system = *s.system;
    if (system.chosen_number)
        check_range(what, "number", s.number, 1, system.most_pendulums);
    else if (s.number != system.most_pendulums)
        throw SetupError(msg::Message(what).then(msg::Message(
                             msg::Id::PendulumsOfPage, {std::string(system.key), integer_text(system.most_pendulums)})),
                         "number");
    check_tolerance(what, s.settings.tolerance);
    check_range(what, "wait", s.settings.wait, 0, kMostWait);
    check_finite(what, "scale", {s.settings.scale}, false);
    const std::span<const sim::Field> layout = system.fields;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const sim::Field& f = layout[i];
        // Names are compared position by position, so the right fields in the wrong order are
        // refused as well: for a layout a, b, a setup holding b, a fails at a. The size test comes
        // first to keep the index in bounds. Code that runs after this check relies on it to index
        // fields without looking names up.
        if (i >= s.fields.size() || s.fields[i].name != f.name) refuse(what, f.name, msg::Id::KeyMissing);
        const std::size_t length = f.per_pendulum ? static_cast<std::size_t>(s.number) : 1;
        if (s.fields[i].values.size() != length)
            refuse(what, f.name, msg::Id::KeyLength, {integer_text(static_cast<long long>(length))});
        check_finite(what, f.name, s.fields[i].values, f.per_pendulum);
    }
    // The loop has matched every layout entry, so a difference in size can only mean extra fields,
    // and the first of them sits at index layout.size().
    if (s.fields.size() != layout.size()) refuse(what, s.fields[layout.size()].name, msg::Id::KeyUnknown);
    const auto n = static_cast<std::size_t>(s.dimension());
    if (s.initial.size() != n) refuse(what, "initial", msg::Id::KeyLength, {integer_text(s.dimension())});
    check_finite(what, "initial", s.initial, true);
    if (s.state.size() != n) refuse(what, "state", msg::Id::KeyLength, {integer_text(s.dimension())});
    check_finite(what, "state", s.state, true);
    check_finite(what, "t0", {s.t0}, false);
    check_range(what, "count", s.count, 0, INT_MAX);
    // Comes last because time() reads the step, which the loop above has checked. A Setup stores
    // no separate time, so there is nothing to compare it with.
    check_time(what, s, false, 0.0);
}

// --- writing ----------------------------------------------------------------

namespace {

void append_numbers(std::string& out, const std::vector<double>& values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        json::append_number(out, values[i]);
    }
    out += ']';
}

void key(std::string& out, std::string_view name, bool first = false) {
    // The separator is written before each member, not after it, so no comma is left over before
    // the closing brace. Exactly the first call must pass first = true.
    out += first ? "{\n  " : ",\n  ";
    json::append_string(out, name);
    out += ": ";
}

}  // namespace

std::string setup_to_json(const Setup& s) {
    // Everything below depends on this: append_number needs finite values, and fields[i] and
    // values[0] are read without bounds checks.
    validate_setup(s);
    std::string out;
    // About 25 bytes a number.
    out.reserve(1024 + static_cast<std::size_t>(s.number) * 25 * (s.system->fields.size() + 4));
    key(out, "format", true);
    json::append_string(out, kFormat);
    key(out, "version");
    out += integer_text(kSetupVersion);
    key(out, "page");
    json::append_string(out, s.system->key);
    key(out, "form");
    json::append_string(out, form_key(s.form));
    key(out, "integrator");
    json::append_string(out, integrator_key(s.settings.integrator));
    key(out, "tolerance");
    json::append_number(out, s.settings.tolerance);
    key(out, "wait");
    out += integer_text(s.settings.wait);
    key(out, "scale");
    json::append_number(out, s.settings.scale);
    // Written only where the number can be chosen. On other pages the reader takes it from the
    // system and does not expect this key.
    if (s.system->chosen_number) {
        key(out, "number");
        out += integer_text(s.number);
    }
    const std::span<const sim::Field> layout = s.system->fields;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        key(out, layout[i].name);
        // A per-pendulum field is an array even for one pendulum, and any other field is a bare
        // number. The reader insists on the same distinction.
        if (layout[i].per_pendulum)
            append_numbers(out, s.fields[i].values);
        else
            json::append_number(out, s.fields[i].values[0]);
    }
    key(out, "initial");
    append_numbers(out, s.initial);
    key(out, "state");
    append_numbers(out, s.state);
    key(out, "t0");
    json::append_number(out, s.t0);
    key(out, "count");
    out += integer_text(s.count);
    key(out, "time");
    // Redundant on purpose of the format: the reader recomputes it from t0, count and step and
    // refuses a file where they disagree.
    json::append_number(out, s.time());
    out += "\n}\n";
    return out;
}

// --- reading ----------------------------------------------------------------

Setup setup_from_json(std::string_view text, const msg::Message& file_name) {
    const msg::Message what(msg::Id::CannotOpen, {file_name});
    json::Members members;
    try {
        members = json::parse_object(text);
    } catch (const json::SyntaxError& e) {
        // Turned into a SetupError so callers handle one type for a bad text. The message gives
        // the place, then the parser's words; e.key is empty unless a key was repeated.
        throw SetupError(msg::Message(what)
                             .then(msg::Message(msg::Id::LineAndColumn, {integer_text(static_cast<long long>(e.line)),
                                                                         integer_text(static_cast<long long>(e.column))}))
                             .then(e.message()),
                         e.key);
    }
    const Reader r(members, what);

    // What decides the rest: the kind of file, its version, the page and its
    // number of pendulums.
    const json::Value& format = r.need("format");
    // A wrong type and a wrong text get the same message. The || keeps the string from being
    // compared unless the value is one.
    if (format.kind != json::Kind::String || format.string != kFormat)
        refuse(what, "format", msg::Id::KeyNotFormat, {std::string(kFormat)});
    // The bounds are wider than integer() lets through, so a whole number it can hold reaches the
    // comparison below and is reported as an unreadable version, not as out of range.
    const long long version = r.integer("version", r.need("version"), LLONG_MIN / 2, LLONG_MAX / 2);
    if (version != kSetupVersion)
        refuse(what, "version", msg::Id::KeyVersionUnreadable, {integer_text(version), integer_text(kSetupVersion)});
    Setup s;
    s.system = sim::find_system(r.text("page", r.need("page")));
    if (!s.system)
        refuse(what, "page", msg::Id::KeyNotPage, {std::string(sim::system_keys())});
    const sim::System& system = *s.system;
    s.number = system.chosen_number
                   ? static_cast<int>(r.integer("number", r.need("number"), 1, system.most_pendulums))
                   : system.most_pendulums;
    const std::span<const sim::Field> layout = system.fields;
    s.fields.resize(layout.size());
    // The slots are named in layout order before any value arrives. The file may therefore list
    // its fields in any order, and the result still passes the position by position comparison in
    // validate_setup.
    for (std::size_t i = 0; i < layout.size(); ++i) s.fields[i].name = layout[i].name;
    const auto n = static_cast<std::size_t>(s.number);

    // Every member in the order of the file.
    double time = 0.0;
    // Faults in the values are reported in file order, so the message names the first bad member a
    // reader of the file would meet.
    for (const auto& [name, value] : members) {
        // These were consumed above. On a page with a fixed number, "number" is not skipped but
        // goes down the chain like any other name.
        if (name == "format" || name == "version" || name == "page" || (name == "number" && system.chosen_number)) {
            continue;
        } else if (name == "form") {
            if (!form_from_key(r.text(name, value), s.form))
                refuse(what, name, msg::Id::KeyNotForm);
        } else if (name == "integrator") {
            if (!integrator_from_key(r.text(name, value), s.settings.integrator))
                refuse(what, name, msg::Id::KeyNotIntegrator);
        } else if (name == "tolerance") {
            s.settings.tolerance = r.real(name, value);
            check_tolerance(what, s.settings.tolerance);
        } else if (name == "wait") {
            s.settings.wait = static_cast<int>(r.integer(name, value, 0, kMostWait));
        } else if (name == "scale") {
            // No separate finiteness check is needed: JSON has no NaN or infinity, and real()
            // refuses what overflows a double.
            s.settings.scale = r.real(name, value);
        } else if (name == "initial") {
            s.initial = r.array(name, value, 2 * n);
        } else if (name == "state") {
            s.state = r.array(name, value, 2 * n);
        } else if (name == "t0") {
            s.t0 = r.real(name, value);
        } else if (name == "count") {
            s.count = static_cast<int>(r.integer(name, value, 0, INT_MAX));
        } else if (name == "time") {
            time = r.real(name, value);
        } else if (const sim::Field* f = find_field(system, name)) {
            // The system's own fields are looked up after the fixed names, so a field sharing one
            // of those names would never be reached here.
            std::vector<double> values = f->per_pendulum ? r.array(name, value, n) : std::vector<double>{r.real(name, value)};
            s.field(name) = std::move(values);
        } else {
            refuse(what, name, msg::Id::KeyUnknown);
        }
    }

    // Then every key that must be there, in the order of the layout.
    for (std::string_view name : {"form", "integrator", "tolerance", "wait", "scale"}) r.need(name);
    // Has to run before check_time: an absent "step" still has its slot, but with no values, and
    // time() would throw std::out_of_range instead of a SetupError naming the key.
    for (const sim::Field& f : layout) r.need(f.name);
    for (std::string_view name : {"initial", "state", "t0", "count", "time"}) r.need(name);
    // The given time is only compared, not stored; the Setup goes on deriving it.
    check_time(what, s, true, time);
    return s;
}

namespace {

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// what, then the system's words for the failure (Qt's, in the language of
// the translations loaded).
[[noreturn]] void refuse_file(const msg::Message& what, const QFileDevice& file) {
    // The key is empty because the failure concerns the file and not one of its members.
    throw SetupError(msg::Message(what).then(utf8(file.errorString())), "");
}

}  // namespace

Setup read_setup_file(const QString& path) {
    const msg::Message what(msg::Id::CannotOpen, {utf8(path)});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) refuse_file(what, file);
    // A regular file's size is known before reading; anything else (a pipe,
    // a device) is read up to one byte past the bound.
    const msg::Message too_large = msg::Message(what).then(msg::Id::FileTooLarge);
    // Turns an oversized regular file away before any of it is read.
    if (file.size() > kMostSetupBytes) throw SetupError(too_large, "");
    // The extra byte tells a file at the bound from a longer one: exactly kMostSetupBytes passes,
    // while anything longer returns one byte more and is refused below. Memory stays bounded even
    // for an endless source.
    const QByteArray bytes = file.read(kMostSetupBytes + 1);
    // Checked before the content is used, since a failed read may return few bytes or none, which
    // would otherwise be reported as a syntax error.
    if (file.error() != QFileDevice::NoError) refuse_file(what, file);
    if (bytes.size() > kMostSetupBytes) throw SetupError(too_large, "");
    return setup_from_json(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), utf8(path));
}

void write_setup_file(const QString& path, const Setup& setup) {
    const msg::Message what(msg::Id::CannotSave, {utf8(path)});
    // setup_to_json validates again, but without this path in its message. Checking before the
    // file is opened also leaves the target untouched when the setup is refused.
    validate_setup(setup, what);
    const std::string text = setup_to_json(setup);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so leaving by
    // an exception before that keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) refuse_file(what, file);
    const qint64 size = static_cast<qint64>(text.size());
    // A short write skips commit() through the ||, so a partial text does not replace the target.
    // A failure in commit() itself is reported the same way.
    if (file.write(text.data(), size) != size || !file.commit()) refuse_file(what, file);
}

}  // namespace files
