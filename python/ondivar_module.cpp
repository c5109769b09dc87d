// SPDX-License-Identifier: GPL-3.0-or-later
// The Python module `ondivar`: the registry, the setup files and the stepper
// of the core as Python objects. A thin face: the functions here convert
// arguments and results and call the core (simulation/) and the files
// (files/); nothing here computes physics, so a run from Python gives the
// numbers of ondivar-run and of the window's page.
//
//   ondivar.pages(), ondivar.default(page), ondivar.load(path)
//   ondivar.Setup       files::Setup: fields as attributes, save, to_dict, from_dict
//   ondivar.Simulation  a sim::Record and its sim::Stepper, as runner::Simulation
//   ondivar.Run         the rows of a run in numpy arrays
//   ondivar.SetupError (a ValueError), ondivar.SimulationError
//
// Threads: run(), step() and poincare() release the GIL while they compute.
// One Simulation belongs to one thread at a time; a call while another
// thread's call on the same object is in progress raises RuntimeError.
#include "files/records.h"
#include "files/setup.h"
#include "messages/messages.h"
#include "numeric/fp_error.h"
#include "numeric/integrator.h"
#include "simulation/registry.h"
#include "simulation/run.h"
#include "simulation/start.h"
#include "simulation/sample.h"
#include "simulation/stepper.h"

#include <QFile>
#include <QString>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// --- errors -------------------------------------------------------------

// The module's exception types, made when the module is.
PyObject* setup_error_type = nullptr;       // ondivar.SetupError(ValueError)
// Both types are raw pointers whose first reference is kept for the life of the process, so no
// destructor touches Python after the interpreter has ended.
PyObject* simulation_error_type = nullptr;  // ondivar.SimulationError(RuntimeError)

// Sets the Python error: an exception of `type` with the message and the
// attributes given.
void set_error(PyObject* type, const std::string& message,
               std::initializer_list<std::pair<const char*, py::object>> attributes) {
    // The type is called as Python would call it, because attributes can be set only on an
    // instance. Borrowing adds a reference, so the global one survives this temporary object.
    py::object error = py::reinterpret_borrow<py::object>(type)(message);
    for (const auto& [name, value] : attributes) error.attr(name) = value;
    // Python takes its own reference to the instance, so the local one may go at the end of the
    // function.
    PyErr_SetObject(type, error.ptr());
}

// The same, leaving C++ by error_already_set.
[[noreturn]] void raise_with(PyObject* type, const std::string& message,
                             std::initializer_list<std::pair<const char*, py::object>> attributes) {
    // The order matters: error_already_set picks up the pending Python error when it is
    // constructed, so the error has to be set first.
    set_error(type, message, attributes);
    throw py::error_already_set();
}

// A bad value of an argument of ours: ValueError with a message in the
// program's words, in the current language.
[[noreturn]] void refuse(const msg::Message& message) { throw py::value_error(msg::render(message)); }

// A number of Python's (a float, an int, a numpy scalar); TypeError for
// anything else, a text included.
double real(const py::handle& value) {
    // -1.0 is both the error result and a valid number, so the pending error decides: real(-1)
    // returns -1.0, a text throws the TypeError that Python has set.
    const double x = PyFloat_AsDouble(value.ptr());
    if (x == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return x;
}

// 17 significant digits identify a double exactly, so 0.1 is written as 0.10000000000000001. The
// longest results, such as -2.2250738585072014e-308, take 24 characters and fit the buffer.
std::string text_of(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// --- conversions ----------------------------------------------------------

// A read-only copy of n doubles as a numpy array of the given shape: the
// values of a setup or a record, which change only through their owner.
py::array_t<double> frozen(const double* values, std::vector<py::ssize_t> shape) {
    // The product of the shape decides how many values are copied, so values must point to at
    // least that many doubles.
    py::array_t<double> a(shape);
    std::copy(values, values + a.size(), a.mutable_data());
    // Cleared only after the copy, since mutable_data refuses an array that is not writeable. A
    // write from Python then raises an error instead of changing a copy without effect on the
    // owner.
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

// The one-dimensional case: the shape is the vector's length, and an empty vector gives an empty
// array.
py::array_t<double> frozen(const std::vector<double>& v) {
    return frozen(v.data(), {static_cast<py::ssize_t>(v.size())});
}

// Any sequence of numbers (a list, a numpy array) as doubles; its length is
// the setup's to check.
std::vector<double> doubles(const py::handle& value) {
    // ensure gives an empty handle and clears Python's error when the conversion fails, which lets
    // the module raise its own message. The c_style flag makes the data contiguous, as the pointer
    // range at the end requires; integers are converted, so [1, 2] becomes 1.0 and 2.0.
    const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!a) throw py::type_error(msg::render(msg::Id::NotNumbers));
    // A matrix is refused, not flattened. A bare number has no dimensions, passes here and becomes
    // a vector of one.
    if (a.ndim() > 1) throw py::type_error(msg::render(msg::Id::NotOneDimensional));
    return std::vector<double>(a.data(), a.data() + a.size());
}

// Turns the path's bytes into a QString by Qt's rule for file names, so that names outside ASCII
// reach the file functions intact.
QString qt_path(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

const sim::System& system_named(const std::string& key) {
    // A null result ends in refuse, which does not return, so the dereference below sees only a
    // found system. The ValueError lists the keys that exist.
    const sim::System* system = sim::find_system(key);
    if (!system) refuse(msg::Message(msg::Id::NotAPage, {key, std::string(sim::system_keys())}));
    return *system;
}

// --- setups -------------------------------------------------------------------

// The setup validated as a file's is (validate_setup, its message naming
// the setup, msg::Id::TheSetup, and the key) after `change`, which works on a copy: a refused value
// leaves the setup as it was.
template <class Change>
void modify(files::Setup& s, Change&& change) {
    files::Setup copy = s;
    // change may throw as well, for instance from doubles or int_value; the copy is then dropped
    // and s has not been touched. The move at the end is the only write to s.
    change(copy);
    files::validate_setup(copy);
    s = std::move(copy);
}

// An integer key's value in the range of an int, refused as validate_setup
// refuses a value outside its range (a value beyond an int's range never
// reaches it).
int int_value(std::string_view key, long long v, long long least, long long most) {
    // Checked while the value is still a long long: 4294967297 would narrow to 1 and pass any
    // later check. The key travels with the error and becomes its .key in Python.
    if (v < least || v > most)
        throw files::SetupError(
            msg::Message(msg::Id::TheSetup)
                .then(msg::Message(msg::Id::KeyOutOfRange, {std::string(key), std::to_string(v), std::to_string(least),
                                                             std::to_string(most)})),
            std::string(key));
    // Loses nothing as long as the caller's limits themselves lie within an int.
    return static_cast<int>(v);
}

// A linear search through the page's own field list, so the same name may exist on one page and
// not on another. The pointer refers to the system's list, not to the setup; nullptr means no such
// field.
const sim::Field* field_named(const files::Setup& s, std::string_view name) {
    for (const sim::Field& f : s.system->fields)
        if (f.name == name) return &f;
    return nullptr;
}

py::object field_value(const files::Setup& s, const sim::Field& f) {
    // A setup keeps every field as a vector. One that belongs to the whole system has a single
    // entry, returned as a float; a per-pendulum one is returned as a read-only copy.
    const std::vector<double>& v = s.field(f.name);
    if (f.per_pendulum) return frozen(v);
    return py::float_(v[0]);
}

// The number of pendulums changed as the window's number edit changes it:
// the record gets n pendulums at their defaults (System::set_number) and
// starts again from its initial state at time 0; the settings stay.
// A page of a fixed number takes only that number, and keeps its setup.
void set_number(files::Setup& s, long long n) {
    const sim::System& system = *s.system;
    if (!system.chosen_number) {
        files::Setup copy = s;
        // A value beyond an int becomes -1 and not a wrapped number: 4294967298 would otherwise
        // turn into 2 and be accepted on a page of two pendulums.
        copy.number = n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : -1;
        files::validate_setup(copy);  // refuses any other number, naming the page's
        return;
    }
    // Called for its exception alone; the result is not used. It comes before the record is built,
    // so a refused number costs nothing.
    int_value("number", n, 1, system.most_pendulums);
    sim::Record record(system);
    // The default values of a new number are made by a function that works on records, so the
    // setup is loaded into a temporary record, changed there and read back below.
    files::apply(s, record);
    system.set_number(record.record(), static_cast<int>(n));
    // A stepper made just for this statement: its reset puts the record back to its initial state
    // and its clock to 0.
    sim::Stepper(record).reset();
    // s is assigned in this last step, so an exception from any step before leaves the caller's
    // setup whole. The settings are not in the record and are passed through.
    s = files::capture(record, s.settings);
}

// For example <ondivar.Setup page='dp' form='lagrange' number=2 time=0>.
std::string setup_repr(const files::Setup& s) {
    return "<ondivar.Setup page='" + std::string(s.system->key) + "' form='" + std::string(files::form_key(s.form)) +
           "' number=" + std::to_string(s.number) + " time=" + text_of(s.time()) + ">";
}

// The dictionary of a setup's JSON. A JSON "-0" is the double -0.0, which
// Python's int would lose.
py::object setup_to_dict(const files::Setup& s) {
    // The dictionary is parsed from the text a file would hold, so the two cannot differ in keys
    // or layout.
    const py::object loads = py::module_::import("json").attr("loads");
    const py::cpp_function parse_int([](const std::string& text) -> py::object {
        if (text == "-0") return py::float_(-0.0);
        // Python parses the digits itself, so no C++ integer type limits the value.
        return py::int_(py::str(text));
    });
    // json calls parse_int with the text of each integer literal; numbers with a point or an
    // exponent go through its normal float parsing.
    return loads(files::setup_to_json(s), py::arg("parse_int") = parse_int);
}

files::Setup setup_from_dict(const py::dict& d) {
    // numpy arrays and numbers become lists and Python numbers; a NaN or an
    // infinity is written as JSON has no number for it and is refused as a
    // file's text is.
    const py::cpp_function plain([](const py::object& o) -> py::object {
        // json calls this only for objects it cannot write itself. numpy arrays and scalars have
        // tolist, which gives plain lists and numbers; what it returns is encoded in turn.
        if (py::hasattr(o, "tolist")) return o.attr("tolist")();
        throw py::type_error(msg::render(msg::Message(msg::Id::NotJsonValue, {std::string(py::str(py::type::of(o)))})));
    });
    const py::object dumps = py::module_::import("json").attr("dumps");
    // Python writes a float with enough digits to read the same double back, so the detour through
    // text does not change the numbers.
    const std::string text = py::str(dumps(d, py::arg("default") = plain));
    // The parser used for files does the checking here too; the message argument only makes its
    // errors speak of the dictionary.
    return files::setup_from_json(text, msg::Message(msg::Id::TheDictionary));
}

// --- runs ---------------------------------------------------------------------

// The most bytes a run's arrays (or a section's) may take.
constexpr double kMostRunBytes = 2.0 * 1024 * 1024 * 1024;

// The rows of a run: numpy arrays allocated once, before the run, and filled
// in place by the rows the stepper hands on.
struct Run {
    std::string page;
    sim::Form form = sim::Form::Lagrange;
    int number = 0;
    // rates holds the second half of the state: angular velocities in the Lagrange form, momenta
    // in the Hamilton form. Python reads it as omega or p according to form.
    py::array_t<double> t, theta, rates, energy;

    // Arrays for `rows` rows of n pendulums, refused before anything is
    // allocated when they would exceed kMostRunBytes.
    static Run allocate(const sim::RecordView& record, long long rows, msg::Id what) {
        const int n = record.pendulums();
        // A row takes one time, N angles, N rates and one energy, hence 2N + 2 doubles. With N = 2
        // that is 48 bytes, so the limit is reached at about 44.7 million rows. The product is
        // formed in double, where it cannot overflow as an integer product could.
        const double bytes = static_cast<double>(rows) * (2.0 * n + 2.0) * sizeof(double);
        if (bytes > kMostRunBytes)
            refuse(msg::Message(msg::Id::ArraysTooLarge, {msg::Message(what), std::to_string(rows), std::to_string(n)}));
        Run run;
        run.page = std::string(record.system().key);
        run.form = record.form();
        run.number = n;
        const auto r = static_cast<py::ssize_t>(rows);
        // numpy does not clear this memory. Rows that were not written hold arbitrary values, so
        // after an early stop only the filled part may be handed out.
        run.t = py::array_t<double>(r);
        // One row per sample in C order keeps the N angles of a row next to each other, which the
        // memcpy in Filler::row depends on.
        run.theta = py::array_t<double>({r, static_cast<py::ssize_t>(n)});
        run.rates = py::array_t<double>({r, static_cast<py::ssize_t>(n)});
        run.energy = py::array_t<double>(r);
        return run;
    }

    // Raw pointers to fill without the GIL.
    struct Filler {
        // The pointers do not own anything: the Run they came from, or a copy sharing its arrays,
        // must outlive the Filler.
        double *t, *theta, *rates, *energy;
        int n;
        long long capacity, filled = 0;

        // y holds 2n doubles, the angles first and the rates after them. With n = 2, the row with
        // index 3 writes theta[6] and theta[7] from y[0] and y[1], and rates[6] and rates[7] from
        // y[2] and y[3].
        void row(double time, const double* y, double e) {
            // A surplus row is dropped, because writing it would run past the end of all four
            // arrays.
            if (filled == capacity) return;
            const auto i = static_cast<std::size_t>(filled);
            const auto un = static_cast<std::size_t>(n);
            t[i] = time;
            std::memcpy(theta + i * un, y, un * sizeof(double));
            std::memcpy(rates + i * un, y + un, un * sizeof(double));
            energy[i] = e;
            // Counted after the row is complete, so filled is also the number of usable rows when
            // a later step fails.
            ++filled;
        }
    };

    // Needs the GIL, as it goes through the numpy objects; callers take the filler before they
    // release it. Writing through the pointers afterwards involves no Python object.
    Filler filler() {
        return {t.mutable_data(), theta.mutable_data(), rates.mutable_data(), energy.mutable_data(), number,
                static_cast<long long>(t.size())};
    }

    // The first `rows` rows, as views of the same arrays.
    Run first(long long rows) const {
        // Copying a Run copies references to the arrays, not their data. The slices below are
        // views that keep the whole allocation alive, so a run stopped early still occupies the
        // memory of all its planned rows.
        Run r = *this;
        const py::slice head(0, static_cast<py::ssize_t>(rows), 1);
        r.t = py::array_t<double>(py::object(t[head]));
        r.theta = py::array_t<double>(py::object(theta[head]));
        r.rates = py::array_t<double>(py::object(rates[head]));
        r.energy = py::array_t<double>(py::object(energy[head]));
        return r;
    }
};

// The rows of a run of `steps` page steps, a row every `every` steps: the
// starting one, one after every `every` steps, and the final one.
long long rows_of(long long steps, long long every) {
    if (steps == 0) return 1;
    // With steps = 10 and every = 3 the rows fall at 0, 3, 6, 9 and 10: 1 + 3 + 1 = 5. With every
    // = 5 the last full interval is the final step, so nothing is added: 1 + 2 = 3. every must be
    // at least 1, which run checks before calling.
    return 1 + steps / every + (steps % every != 0 ? 1 : 0);
}

// The strobe of a Poincare section as a watcher of the stepper: the states
// at t = k / f, into a run's rows.
class StrobeRows : public sim::SampleSink {
public:
    // The filler is taken by value, so the count of rows grows in this object's copy and has to be
    // read through filled(), not from the filler passed in.
    StrobeRows(double frequency, Run::Filler filler) : frequency_(frequency), filler_(filler) {}
    void take(const sim::Sample& sample) override {
        // Samples of other kinds are passed over. The state must hold 2N values, which row splits
        // into angles and rates.
        if (sample.kind == sim::Sample::Kind::Strobe) filler_.row(sample.t, sample.state.data(), sample.energy);
    }
    // Tells the stepper at which multiples of 1 / f this sink wants its samples.
    double strobe_frequency() const override { return frequency_; }
    long long filled() const { return filler_.filled; }

private:
    double frequency_;
    Run::Filler filler_;
};

// A fault of a step, caught where the GIL is released and raised as
// SimulationError once it is held again.
struct Fault {
    // Plain C++ members only, so a Fault can be filled in while the GIL is released.
    bool happened = false;
    double time = 0.0;
    std::string message;
};

// Joins a record, the stepper that advances it and the settings in use. The functions below that
// step or change the record take hold() first and keep the lock to their end, and stepping goes
// through without_gil. The mutex makes the object neither copyable nor movable.
class Simulation {
public:
    Simulation(const files::Setup& given, const std::optional<std::string>& integrator,
               const std::optional<double>& tolerance)
        : record_(*given.system), stepper_(record_) {
        // The overrides go into a copy, since given is the caller's own setup.
        files::Setup setup = given;
        // A known key is written into the copied settings by the call itself; an unknown one
        // returns false and is refused. No value means the setup's integrator stays.
        if (integrator && !files::integrator_from_key(*integrator, setup.settings.integrator))
            refuse(msg::Message(msg::Id::NotAnIntegrator, {"integrator '" + *integrator + "'"}));
        // Set before apply, so an override is validated together with the rest of the setup.
        if (tolerance) setup.settings.tolerance = *tolerance;
        files::apply(setup, record_);  // validates, all or nothing
        // Kept here because the setup returned to Python needs them along with the record. They
        // are set once and not changed later.
        settings_ = setup.settings;
        stepper_.set_integrator({files::integrator_kind(settings_.integrator), settings_.tolerance});
    }

    // The lock a call holds while it reads or steps the record.
    std::unique_lock<std::mutex> hold() {
        // The lock is tried, not waited for. A waiting caller would hold the GIL, while the thread
        // that is computing needs the GIL back before it can release this lock, and both would
        // hang.
        std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
        if (!lock.owns_lock())
            throw msg::Error(msg::Message(msg::Id::SimulationBusy));
        return lock;
    }

    // Handing out the record takes no lock; a caller that steps or changes it must already have
    // one from hold().
    const sim::Record& record() const { return record_; }
    const files::PageSettings& settings() const { return settings_; }
    sim::Stepper& stepper() { return stepper_; }

    long long steps_for(double duration) const {
        const sim::Parts p = record_.parts();
        try {
            // The number of steps is duration / step rounded: a duration of 10 at a step of 0.01
            // gives 1000. The count already reached is passed along for the check of the room
            // left.
            return sim::page_steps(duration, *p.step, *p.count);
        } catch (const sim::PageStepsError& e) {
            // Rewords the error so that it names the Python argument, duration, and leaves as a
            // ValueError.
            refuse(sim::PageStepsError::message_naming(e.kind(), e.room(), "duration"));
        }
    }

    // Runs body() without the GIL; a fault of a step becomes a Fault, with
    // the time at which the failed step started, and the fault flags clear.
    template <class Body>
    Fault without_gil(Body&& body) {
        // Declared before the release, so it can be returned once the GIL is held again: release
        // is destroyed on leaving the function, by an exception too. body must not touch Python
        // objects.
        Fault fault;
        py::gil_scoped_release release;
        try {
            body();
        } catch (const FloatingPointError& e) {
            // The message for a floating-point fault differs for the fixed-step integrator, so the
            // kind in use is looked up here.
            const bool fixed = stepper_.integrator().kind == IntegratorKind::RungeKutta4;
            fault = {true, stepper_.last_step_start(),
                     msg::render(sim::failed_step_message(stepper_.last_step_start(), e.message(), fixed))};
        } catch (const IntegrationError& e) {
            // This error comes from an adaptive step that could not be completed, so the
            // fixed-step wording does not apply.
            fault = {true, stepper_.last_step_start(),
                     msg::render(sim::failed_step_message(stepper_.last_step_start(), e.message(), false))};
        }
        // The processor's fault flags stay raised until cleared. Left alone, they would make a
        // later check on this thread report a fault that is already dealt with.
        clear_fp_errors();
        return fault;
    }

private:
    // The order of these two members matters: stepper_ is built on record_, so record_ must be
    // constructed first and destroyed last.
    sim::Record record_;
    sim::Stepper stepper_;
    files::PageSettings settings_;
    std::mutex busy_;
};

// run is what was completed before the fault, as a Run, or None where the call collects no rows.
// It must be called with the GIL held.
[[noreturn]] void raise_fault(const Fault& fault, py::object run) {
    raise_with(simulation_error_type, fault.message, {{"time", py::float_(fault.time)}, {"run", std::move(run)}});
}

Run run(Simulation& s, double duration, long long every) {
    // Held until the function returns, also while the GIL is released, so a second thread calling
    // in between gets the busy error.
    const auto lock = s.hold();
    // Checked before rows_of divides by it.
    if (every < 1 || every > INT_MAX)
        refuse(msg::Message(msg::Id::NotAnIntegerFromTo,
                            {"every " + std::to_string(every), "1", std::to_string(INT_MAX)}));
    const long long steps = s.steps_for(duration);
    // The memory is claimed before the first step, so a run that is too large is refused with the
    // record still where it was.
    Run rows = Run::allocate(s.record(), rows_of(steps, every), msg::Id::TheRun);
    Run::Filler filler = rows.filler();
    const Fault fault = s.without_gil([&] {
        // filler is captured by reference: the count it reaches inside the run is the one read
        // below when a step has failed.
        s.stepper().run(steps, every, [&](double t, const double* y, double e) { filler.row(t, y, e); });
    });
    // Only the rows written so far go into the exception.
    if (fault.happened) raise_fault(fault, py::cast(rows.first(filler.filled)));
    // Returned uncut: rows_of must therefore predict exactly the number of rows that the stepper
    // hands on.
    return rows;
}

void step(Simulation& s, long long k) {
    const auto lock = s.hold();
    // The page count is an int and each step raises it by one, so a record at INT_MAX - 5 has room
    // for 5 more steps. The subtraction is done in long long.
    const long long room = INT_MAX - static_cast<long long>(*s.record().parts().count);
    // k = 0 is allowed and leaves the record as it is.
    if (k < 0 || k > room)
        refuse(msg::Message(msg::Id::NotAnIntegerFromTo, {msg::Message(msg::Id::StepCount, {std::to_string(k)}), "0",
                                                          std::to_string(room)}));
    const Fault fault = s.without_gil([&] {
        for (long long i = 0; i < k; ++i) s.stepper().step();
    });
    // No rows are collected here, so the exception carries None; the record keeps the steps that
    // succeeded.
    if (fault.happened) raise_fault(fault, py::none());
}

// The states at t = k / f over the next `duration`, strobed by the stepper
// as the window's Poincare section is.
Run poincare(Simulation& s, double duration, double frequency) {
    const auto lock = s.hold();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(frequency > 0.0) || !std::isfinite(frequency)) refuse(msg::Id::FrequencyNotValid);
    const long long steps = s.steps_for(duration);
    const sim::Parts p = s.record().parts();
    const double start = s.record().time();
    // Computed from the clock's origin and the count, as the page's time is, and not as start +
    // duration, which need not be a whole number of steps.
    const double end = *p.t0 + static_cast<double>(*p.count + steps) * *p.step;
    // At most the k / f within (start, end], and at most the stepper's bound
    // per step; one more for the rounding of k / f.
    const double within = std::floor(end * frequency) - std::floor(start * frequency) + 1.0;
    // An upper bound, not the exact count. From 0 to 10 at f = 2 the first estimate is 20 - 0 + 1
    // = 21; with 1000 steps the other bound is far larger, so 22 rows are allocated.
    const double most = std::min(within, 1000.0 * static_cast<double>(steps)) + 1.0;
    // Tested while the number is still a double: converting one that is not finite or too large to
    // a long long is undefined. The allocation below therefore gets a value that fits.
    if (!std::isfinite(most) || most * (2.0 * s.record().pendulums() + 2.0) * sizeof(double) > kMostRunBytes)
        refuse(msg::Message(msg::Id::SectionTooLarge, {text_of(frequency)}));
    Run rows = Run::allocate(s.record(), static_cast<long long>(most), msg::Id::ThePoincareSection);
    // strobe lives on this function's stack while the stepper outlives the call, so it must be
    // unregistered before the function ends.
    StrobeRows strobe(frequency, rows.filler());
    const Fault fault = s.without_gil([&] {
        struct Watch {
            sim::Stepper& stepper;
            StrobeRows* sink;
            // Runs when the body ends, whether normally or because a step threw, so the stepper is
            // never left with a pointer to a dead sink.
            ~Watch() { stepper.remove_sink(sink); }
        } watch{s.stepper(), &strobe};
        s.stepper().add_sink(&strobe);
        for (long long i = 0; i < steps; ++i) s.stepper().step();
    });
    // Cuts the arrays from the upper bound to the points actually taken; the rest was never
    // written.
    Run points = rows.first(strobe.filled());
    if (fault.happened) raise_fault(fault, py::cast(points));
    return points;
}

// The normal modes of the simulation's record about its stable rest.
struct Modes {
    NormalModes modes;
    // Copied so that the printed form can name the page without going back to the simulation.
    std::string page;
};

Modes modes_of(Simulation& s) {
    const auto lock = s.hold();
    const sim::RecordView r = s.record();
    try {
        // Works from the record's parameters and leaves the record unchanged. The GIL stays held
        // during the computation.
        return {r.system().modes(r.model()), std::string(r.system().key)};
    } catch (const ModesError& e) {
        // A record with no stable rest, or with too many pendulums, arrives here as a ModesError
        // and leaves as a ValueError.
        refuse(e.what());
    }
}

py::array_t<double> array_of(const std::vector<double>& v) {
    return frozen(v.data(), {static_cast<py::ssize_t>(v.size())});
}

// The record restarts (initial and current state) in mode k (from 1) at the
// amplitude in degrees, every rate zero, at its time; the clock is kept.
void start_in_mode(Simulation& s, int k, double amplitude) {
    const auto lock = s.hold();
    // The negated form refuses NaN as well as anything beyond 180 degrees either way; both limits
    // themselves are accepted.
    if (!(std::fabs(amplitude) <= 180.0))
        refuse(msg::Message(msg::Id::NotANumberFromTo, {"amplitude " + text_of(amplitude), "-180", "180"}));
    const sim::RecordView r = s.record();
    NormalModes found;
    try {
        // Found before anything is written, so a refusal here or of k below leaves the motion as
        // it stood.
        found = r.system().modes(r.model());
    } catch (const ModesError& e) {
        refuse(e.what());
    }
    // The upper limit is the number of modes found, so this check has to wait for them.
    if (k < 1 || k > found.size())
        refuse(msg::Message(msg::Id::NotAnIntegerFromTo, {"k " + std::to_string(k), "1", std::to_string(found.size())}));
    // Python counts modes from 1, the core from 0, hence k - 1. The amplitude is turned into
    // radians, 90 becoming about 1.5708. The vector supplies one zero rate for each pendulum, and
    // the record is changed through the view r.
    sim::start_at(r, sim::mode_angles(found, k - 1, amplitude * (3.141592653589793 / 180.0)),
                  std::vector<double>(static_cast<std::size_t>(r.pendulums()), 0.0));
    // The state was replaced from outside the stepper, which has to be told so that it does not
    // carry on from the old motion.
    s.stepper().restarted();
}

// The largest Lyapunov exponent over the next `duration`: the run with its
// twin (sim::Twin, as ondivar-run --lyapunov runs it), the twin hidden
// again afterwards; the record advances as run(duration) advances it.
double lyapunov(Simulation& s, double duration, double delta, double renormalise) {
    const auto lock = s.hold();
    // Both limits are allowed, and NaN fails the comparison. The texts in the message repeat the
    // constants by hand and must be changed with them.
    if (!(delta >= sim::kLeastTwinDelta && delta <= sim::kMostTwinDelta))
        refuse(msg::Message(msg::Id::NotANumberFromTo, {"delta " + text_of(delta), "1e-15", "0.1"}));
    // Zero is excluded here, as the interval between two renormalisations has to be positive.
    if (!(renormalise > 0.0 && renormalise <= sim::kMostRenormalisation))
        refuse(msg::Message(msg::Id::NotAboveZeroAtMost, {"renormalise " + text_of(renormalise), "1e6"}));
    const long long steps = s.steps_for(duration);
    // Starts from the stepper's present settings and replaces two of them, so the others stay. The
    // two new values remain set in the stepper after the call.
    sim::TwinSettings settings = s.stepper().twin_settings();
    settings.delta = delta;
    settings.renormalisation = renormalise;
    s.stepper().set_twin_settings(settings);
    // After the settings, so that the twin starts with the new offset.
    s.stepper().show_twin();
    struct Hide {
        sim::Stepper& stepper;
        // Hides the twin on every way out, including the exception raised for a fault, so later
        // runs do not step it along.
        ~Hide() { stepper.hide_twin(); }
    } hide{s.stepper()};
    // Stays NaN until all steps are done; after a fault it is not returned.
    double lambda = std::numeric_limits<double>::quiet_NaN();
    const Fault fault = s.without_gil([&] {
        for (long long i = 0; i < steps; ++i) s.stepper().step();
        // Read inside the body, while the twin is still shown and after the last step.
        lambda = s.stepper().twin()->lyapunov();
    });
    if (fault.happened) raise_fault(fault, py::none());
    return lambda;
}

// The array has 2N entries and is a copy, so a state kept by the caller does not move when the
// simulation goes on.
py::array_t<double> state_of(Simulation& s) {
    const auto lock = s.hold();
    return frozen(s.record().parts().state, {static_cast<py::ssize_t>(s.record().dimension())});
}

// --- the texts of help() -----------------------------------------------------

const char* const kModuleDoc = R"(Ondivar's pendulum systems from Python.

The same registry of systems, setup files and stepper as the window and
ondivar-run: a run here gives the numbers of ondivar-run's CSV for the same
setup, bit for bit.

    import ondivar
    setup = ondivar.default("dp")          # the page as the window starts it
    setup.friction = [0.0, 0.0]
    setup.state = [3.0, 1.0, 0.0, 0.0]     # theta_1, theta_2, omega_1, omega_2
    sim = ondivar.Simulation(setup, integrator="dopri5", tolerance=1e-10)
    run = sim.run(10.0, every=10)          # 10 time units, a row every 10 page steps
    run.t, run.theta, run.omega, run.energy
    sim.setup().save("end.json")           # opens in the window

set_language(key)  the messages' language: 'ja' (the default) or 'en'
pages()            the pages' keys: dp, drp, sqrp, smrp, cmp, cmrp
default(page)      a page's Setup as the window starts it
load(path)         a setup file
Setup              a page's setup: its fields as attributes, save, to_dict, from_dict
Simulation         a setup's record and its stepper: run, step, poincare, modes,
                   start_in_mode, lyapunov, state, time, setup
Modes              the normal modes about the stable rest: omega, frequency, period, shape(k)
Run                the rows of a run as numpy arrays
SetupError         a setup refused (a ValueError): the files' message and .key
SimulationError    a floating-point fault or a failed adaptive step: .time, .run

Threads: run(), step() and poincare() release the GIL while they compute, so
simulations in several threads use several cores. A Simulation belongs to
one thread at a time; calling it while another thread's call on it is still
in progress raises RuntimeError.

Messages are the program's own, those of the setup files unchanged: in
Japanese unless set_language("en") chose English (language() tells which).)";

// Passed to the class below as its docstring, so help() prints it with the line breaks as they
// stand here.
const char* const kSetupDoc = R"(A page's setup: what a setup file holds.

The fields of the page's record are attributes under the names of the files
(setup.fields lists them): a per-pendulum field is a read-only numpy array of
N numbers (assign a whole new sequence to change it), a field of the whole
system a float. Besides them: page and title (read only), form ("lagrange"
or "hamilton"), integrator ("rk4", "dopri5", "rkf78"), tolerance, wait,
scale, number, initial and state (2N numbers: the N angles in radians, then
the N angular velocities or momenta), t0, count and time (t0 + count x step,
read only).

Every assignment is checked as a file's value is; a refused value raises
SetupError (a ValueError) with the files' message and leaves the setup as it
was. Assigning number (on smrp, cmp and cmrp) does what the window's number
edit does: N pendulums at their defaults, the state back to the initial one
at time 0.

Setups compare equal when their files would be the same text.)";

const char* const kSimulationDoc = R"(Simulation(setup, integrator=None, tolerance=None)

A setup's record and the stepper that advances it in page steps, as the
window's page and ondivar-run do. integrator ("rk4", "dopri5", "rkf78") and
tolerance override the setup's. The setup is copied: later changes to it do
not reach the simulation.

A floating-point fault or an adaptive step that cannot be completed raises
SimulationError; the record then keeps the state before the failed step with
its count raised, as the page does.

Not to be shared between threads: one thread at a time calls a Simulation
(a call while another thread's is in progress raises RuntimeError). Run
several Simulations in several threads instead; their runs release the GIL.)";

// The two names for the second half of the state, omega and p, share one array; the properties
// below decide which one answers.
const char* const kRunDoc = R"(The rows of a run: numpy arrays with one row per sample.

t         (rows,)    the page time t0 + count x step of each row
theta     (rows, N)  the angles in radians
omega     (rows, N)  the angular velocities (Lagrange form only)
p         (rows, N)  the canonical momenta (Hamilton form only)
energy    (rows,)    the energy, NaN where it cannot be computed
form, page, number   the record's form, page and number of pendulums)";

}  // namespace

// Runs once, on import. The exception types come first, because the functions and the translator
// defined after them raise these types.
PYBIND11_MODULE(ondivar, m) {
    m.doc() = kModuleDoc;

    // Python requires the dotted name, from which it takes the type's module. Deriving from
    // ValueError lets a caller catch a refused setup together with the module's other bad
    // arguments.
    setup_error_type = PyErr_NewExceptionWithDoc(
        "ondivar.SetupError",
        "A setup refused: a bad value, a file that cannot be read or written. A ValueError whose message is the "
        "setup files' own; .key names the key at fault (empty when the fault is not one key's).",
        PyExc_ValueError, nullptr);
    simulation_error_type = PyErr_NewExceptionWithDoc(
        "ondivar.SimulationError",
        "A run stopped by a floating-point fault or an adaptive step that could not be completed. .time is the "
        "time at which the failed step started; .run the rows before it (a Run; None for step()).",
        PyExc_RuntimeError, nullptr);
    // The module gets a reference of its own, so removing the name from the module does not
    // invalidate the global pointer.
    m.add_object("SetupError", py::handle(setup_error_type));
    m.add_object("SimulationError", py::handle(simulation_error_type));
    // pybind11 calls this with an exception that left a bound function. Only SetupError is caught;
    // any other leaves the lambda again and is passed on to the next translator.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const files::SetupError& e) {
            // A translator sets the Python error and returns, so this uses set_error and not
            // raise_with, which throws.
            set_error(setup_error_type, e.what(), {{"key", py::str(e.key())}});
        }
    });

    m.def(
        "set_language",
        [](const std::string& key) {
            const std::optional<msg::Language> language = msg::language_of_key(key);
            // The refusal is rendered in every language, so it can be read whichever one is in
            // force.
            if (!language)
                throw py::value_error(msg::render_in_every_language(msg::Message(msg::Id::NotALanguage, {key})));
            msg::set_language(*language);
        },
        py::arg("language"),
        "The language of the module's messages, for every thread: 'ja' (Japanese, the default) or 'en' "
        "(English).");
    m.def(
        "language", [] { return std::string(msg::language_key(msg::language())); },
        "The language of the module's messages: 'ja' or 'en'.");
    m.def(
        "pages", [] {
            std::vector<std::string> keys;
            // The order is the registry's; the keys are copied into strings that Python can own.
            for (const sim::System& system : sim::systems()) keys.emplace_back(system.key);
            return keys;
        },
        "The pages' keys in the order of the window's tabs: ['dp', 'drp', 'sqrp', 'smrp', 'cmp', 'cmrp'].");
    // An unknown page is a bad argument and raises ValueError from system_named, not SetupError.
    m.def(
        "default", [](const std::string& page) { return files::default_setup(system_named(page)); }, py::arg("page"),
        "The page's Setup as the window starts it (as ondivar-run --default PAGE prints it).");
    // The path may be a str or any path object that Python's os.fspath accepts.
    m.def(
        "load", [](const std::filesystem::path& path) { return files::read_setup_file(qt_path(path)); },
        py::arg("path"), "The setup file at path, checked as the window checks it (SetupError).");

    // Only what each page has in common is declared as a property. The record's fields differ by
    // page and are looked up at run time in __getattr__ and __setattr__ below.
    py::class_<files::Setup> setup(m, "Setup", kSetupDoc);
    setup.def_property_readonly("page", [](const files::Setup& s) { return std::string(s.system->key); },
                                "The page's key, 'dp' ...");
    setup.def_property_readonly("title", [](const files::Setup& s) { return std::string(s.system->title); },
                                "The page's title, 'Double Pendulum' ...");
    setup.def_property_readonly(
        "fields",
        [](const files::Setup& s) {
            py::list names;
            for (const sim::Field& f : s.system->fields) names.append(py::str(std::string(f.name)));
            // A tuple, so that the caller cannot take the result for something that can be edited.
            return py::tuple(names);
        },
        "The names of the record's fields, in the order of the files.");
    setup.def_property(
        "form", [](const files::Setup& s) { return std::string(files::form_key(s.form)); },
        [](files::Setup& s, const std::string& key) {
            // Only the form changes. The numbers in initial and state are not converted: their
            // second halves are read as momenta after a switch to hamilton and as velocities after
            // one to lagrange. An unknown key raises an error whose .key is form.
            if (!files::form_from_key(key, s.form))
                throw files::SetupError(
                    msg::Message(msg::Id::TheSetup).then(msg::Message(msg::Id::KeyNotForm, {"form"})), "form");
        },
        "'lagrange' or 'hamilton': the form of the equations, and of the state's second half.");
    setup.def_property(
        "integrator", [](const files::Setup& s) { return std::string(files::integrator_key(s.settings.integrator)); },
        [](files::Setup& s, const std::string& key) {
            // The key is looked up and stored in one call; no other setting depends on it, so the
            // setup is not validated again.
            if (!files::integrator_from_key(key, s.settings.integrator))
                throw files::SetupError(
                    msg::Message(msg::Id::TheSetup).then(msg::Message(msg::Id::KeyNotIntegrator, {"integrator"})),
                    "integrator");
        },
        "'rk4' (fixed step), 'dopri5' or 'rkf78' (adaptive, to the tolerance).");
    setup.def_property(
        "tolerance", [](const files::Setup& s) { return s.settings.tolerance; },
        [](files::Setup& s, double v) { modify(s, [&](files::Setup& c) { c.settings.tolerance = v; }); },
        "The adaptive integrators' tolerance, absolute and relative alike, in (0, 1].");
    setup.def_property(
        "wait", [](const files::Setup& s) { return s.settings.wait; },
        [](files::Setup& s, long long v) {
            // The value arrives as a long long and is range-checked before it is narrowed for
            // storage.
            modify(s, [&](files::Setup& c) { c.settings.wait = int_value("wait", v, 0, files::kMostWait); });
        },
        "The page timer's interval in milliseconds, 0 to 3600000 (the window's; no effect on a run).");
    setup.def_property(
        "scale", [](const files::Setup& s) { return s.settings.scale; },
        [](files::Setup& s, double v) { modify(s, [&](files::Setup& c) { c.settings.scale = v; }); },
        "The picture's scale (the window's; no effect on a run).");
    // Does more than assign: on a page with a chosen number the record is rebuilt, so values set
    // earlier are lost. Set number first and the fields after it.
    setup.def_property("number", [](const files::Setup& s) { return s.number; }, &set_number,
                       "N, the number of pendulums; assigned only on smrp, cmp and cmrp (see the class).");
    // Reading gives a read-only copy. Assigning converts the sequence inside modify, so a wrong
    // type or length leaves the old state in place.
    setup.def_property(
        "initial", [](const files::Setup& s) { return frozen(s.initial); },
        [](files::Setup& s, const py::object& v) { modify(s, [&](files::Setup& c) { c.initial = doubles(v); }); },
        "The state Reset returns to: 2N numbers.");
    setup.def_property(
        "state", [](const files::Setup& s) { return frozen(s.state); },
        [](files::Setup& s, const py::object& v) { modify(s, [&](files::Setup& c) { c.state = doubles(v); }); },
        "Where the motion stands: 2N numbers, the angles, then the rates (Lagrange) or momenta (Hamilton).");
    setup.def_property(
        "t0", [](const files::Setup& s) { return s.t0; },
        [](files::Setup& s, double v) { modify(s, [&](files::Setup& c) { c.t0 = v; }); },
        "The clock's origin: the time is t0 + count x step.");
    setup.def_property(
        "count", [](const files::Setup& s) { return s.count; },
        [](files::Setup& s, long long v) {
            // The lower limit is 0 and the upper one the largest int, the type in which the page
            // counts its steps.
            modify(s, [&](files::Setup& c) { c.count = int_value("count", v, 0, INT_MAX); });
        },
        "The page steps taken since t0.");
    setup.def_property_readonly("time", &files::Setup::time, "t0 + count x step, the page's clock.");
    setup.def(
        "__getattr__",
        [](const files::Setup& s, const std::string& name) -> py::object {
            // Python calls __getattr__ only when the normal lookup has failed, so a property or
            // method declared here takes precedence over a field of the same name.
            if (const sim::Field* f = field_named(s, name)) return field_value(s, *f);
            // It has to be an AttributeError: hasattr and the copy module probe for names and
            // expect this type when one is missing.
            throw py::attribute_error("'Setup' of page '" + std::string(s.system->key) + "' has no attribute '" +
                                      name + "'");
        },
        py::arg("name"));
    setup.def(
        "__setattr__",
        [](py::object self, const std::string& name, const py::object& value) {
            files::Setup& s = self.cast<files::Setup&>();
            // Unlike __getattr__, this is called for every assignment, so the fields are tested
            // first and all other names go on to the normal path.
            if (const sim::Field* f = field_named(s, name)) {
                modify(s, [&](files::Setup& c) {
                    // A field of the whole system is stored as a vector of one, matching what
                    // field_value reads. The length of a per-pendulum sequence is checked when
                    // modify validates the copy.
                    c.field(name) = f->per_pendulum ? doubles(value) : std::vector<double>{real(value)};
                });
                return;
            }
            // Reaches the property setters above, such as form and number. Going through setattr
            // on self would call this function again without end. A plain Setup has no dictionary,
            // so a misspelt name raises AttributeError.
            py::module_::import("builtins").attr("object").attr("__setattr__")(self, name, value);
        },
        py::arg("name"), py::arg("value"));
    setup.def("__dir__", [](const py::object& self) {
        py::list names = py::module_::import("builtins").attr("object").attr("__dir__")(self);
        // The fields exist only through __getattr__, so the default listing does not know them;
        // adding them makes them appear in dir() and in completion.
        for (const sim::Field& f : self.cast<const files::Setup&>().system->fields)
            names.append(py::str(std::string(f.name)));
        return names;
    });
    setup.def("__repr__", &setup_repr);
    // Equality is that of the files' texts. is_operator makes a comparison with another type
    // return NotImplemented, so setup == 3 is False and not a TypeError.
    setup.def(
        "__eq__",
        [](const files::Setup& a, const files::Setup& b) { return files::setup_to_json(a) == files::setup_to_json(b); },
        py::is_operator());
    // A setup can change and compares by value, so a hash would not stay valid; it cannot be a
    // dictionary key or a member of a set.
    setup.attr("__hash__") = py::none();
    // Returning by value copies the C++ object, its vectors included. The system pointer still
    // refers to the shared registry entry.
    setup.def("copy", [](const files::Setup& s) { return s; }, "An independent copy.");
    setup.def("__copy__", [](const files::Setup& s) { return s; });
    // memo is ignored, since a Setup holds no Python objects that a deep copy would have to track.
    setup.def("__deepcopy__", [](const files::Setup& s, const py::object&) { return s; }, py::arg("memo"));
    setup.def(
        "save", [](const files::Setup& s, const std::filesystem::path& path) { files::write_setup_file(qt_path(path), s); },
        py::arg("path"),
        "Writes the setup file that the window opens, through a temporary file renamed into place (SetupError).");
    setup.def("to_json", &files::setup_to_json, "The setup file's text.");
    setup.def("to_dict", &setup_to_dict,
              "The setup file's JSON as a dict (json.load of the file gives the same), per-pendulum fields as "
              "lists.");
    setup.def_static("from_dict", &setup_from_dict, py::arg("d"),
                     "The setup of a dict shaped as the file's JSON (to_dict's, or json.load of a file), checked "
                     "as a file is (SetupError naming the dict and the key). numpy arrays may stand for lists.");
    // The same parser as for a file, with errors that speak of the text.
    setup.def_static(
        "from_json", [](const std::string& text) { return files::setup_from_json(text, msg::Message(msg::Id::TheText)); },
        py::arg("text"), "The setup of a file's text, checked as a file is (SetupError).");

    // The arrays are returned themselves, not as copies, and stay writeable, unlike the arrays of
    // a Setup. A change made through run.theta is seen by everyone who holds the run.
    py::class_<Run>(m, "Run", kRunDoc)
        .def_readonly("t", &Run::t)
        .def_readonly("theta", &Run::theta)
        .def_property_readonly("omega",
                               [](const Run& r) {
                                   // AttributeError makes hasattr(run, "omega") a test of the
                                   // form, and keeps momenta from being read as velocities.
                                   if (r.form != sim::Form::Lagrange)
                                       throw py::attribute_error(msg::render(msg::Id::NoOmegaInHamilton));
                                   return r.rates;
                               })
        .def_property_readonly("p",
                               [](const Run& r) {
                                   // The counterpart of omega: the same array, offered only when
                                   // it holds momenta.
                                   if (r.form != sim::Form::Hamilton)
                                       throw py::attribute_error(msg::render(msg::Id::NoPInLagrange));
                                   return r.rates;
                               })
        .def_readonly("energy", &Run::energy)
        .def_property_readonly("form", [](const Run& r) { return std::string(files::form_key(r.form)); })
        .def_readonly("page", &Run::page)
        .def_readonly("number", &Run::number)
        .def("__len__", [](const Run& r) { return r.t.size(); })
        .def("__repr__", [](const Run& r) {
            return "<ondivar.Run page='" + r.page + "' form='" + std::string(files::form_key(r.form)) +
                   "' rows=" + std::to_string(r.t.size()) + " number=" + std::to_string(r.number) + ">";
        });

    py::class_<Modes>(m, "Modes", R"(The normal modes of small oscillation about a system's stable rest, without
friction, drive and shaking (Simulation.modes()).

omega        (N,)  the angular frequencies in rad/s, ascending
frequency    (N,)  omega / 2 pi, in Hz
period       (N,)  2 pi / omega
rest         (N,)  the angles of the stable rest
rest_energy        the energy at rest there, the pivot still
stable_step        the largest fixed step at which RK4 stays stable near rest, 2 sqrt 2 / omega_max
shape(k)     (N,)  mode k's shape (k from 1), its largest entry 1)")
        .def("__len__", [](const Modes& m) { return m.modes.size(); })
        .def_property_readonly("omega", [](const Modes& m) { return array_of(m.modes.frequencies()); })
        .def_property_readonly("frequency",
                               [](const Modes& m) {
                                   // A local copy, so dividing in place does not alter the
                                   // frequencies kept in the modes.
                                   std::vector<double> f = m.modes.frequencies();
                                   // From rad/s to Hz: an omega of 6.283 becomes 1.
                                   for (double& v : f) v /= 6.283185307179586;
                                   return array_of(f);
                               })
        .def_property_readonly("period",
                               [](const Modes& m) {
                                   std::vector<double> f = m.modes.frequencies();
                                   // The inverse of the conversion above: an omega of 3.1416 gives
                                   // a period of 2. As omega ascends, the periods descend.
                                   for (double& v : f) v = 6.283185307179586 / v;
                                   return array_of(f);
                               })
        .def_property_readonly("rest", [](const Modes& m) { return array_of(m.modes.rest().angles); })
        .def_property_readonly("rest_energy", [](const Modes& m) { return m.modes.rest().energy; })
        .def_property_readonly("stable_step",
                               [](const Modes& m) { return rk4_largest_stable_step(m.modes.highest_frequency()); })
        .def(
            "shape",
            [](const Modes& m, int k) {
                // Checked in Python's counting from 1, so k = 0 is refused and does not become
                // index -1 below.
                if (k < 1 || k > m.modes.size())
                    refuse(msg::Message(msg::Id::NotAnIntegerFromTo,
                                        {"k " + std::to_string(k), "1", std::to_string(m.modes.size())}));
                return array_of(m.modes.shape(k - 1));
            },
            py::arg("k"), "Mode k's shape over the N angles (k from 1), its largest entry 1.")
        .def("__repr__", [](const Modes& m) {
            return "<ondivar.Modes page='" + m.page + "' modes=" + std::to_string(m.modes.size()) + ">";
        });

    // None for integrator or tolerance arrives as an empty optional and leaves the setup's own
    // value in force.
    py::class_<Simulation>(m, "Simulation", kSimulationDoc)
        .def(py::init<const files::Setup&, const std::optional<std::string>&, const std::optional<double>&>(),
             py::arg("setup"), py::arg("integrator") = py::none(), py::arg("tolerance") = py::none())
        .def("run", &run, py::arg("duration"), py::arg("every") = 1,
             R"(Takes round(duration / step) page steps from where the state stands (as
ondivar-run --duration does) and returns the rows: the starting state, the
state after every `every` steps and always the final one; the same numbers
as ondivar-run's CSV of the same setup. The arrays are allocated once before
the run; a run whose arrays would exceed 2 GiB is refused (ValueError).
A fault raises SimulationError with .time and .run, the rows before it.)")
        .def("step", &step, py::arg("k") = 1,
             R"(k page steps (SimulationError on a fault, its .run None).)")
        .def("poincare", &poincare, py::arg("duration"), py::arg("frequency"),
             R"(Runs as run(duration) does and returns the Poincare section instead of the
rows: the state at every t = k / frequency within the run, each reached by
the integrator from the start of its step, as the window's section is strobed
(a strobe that cannot be computed is passed over). A fault raises
SimulationError with .run, the points before it.)")
        .def("modes", &modes_of,
             R"(The normal modes about the record's stable rest (a Modes), as ondivar-run
--modes lists them; ValueError when it has no stable rest or more pendulums
than the modes are found for.)")
        .def("start_in_mode", &start_in_mode, py::arg("k"), py::arg("amplitude"),
             R"(Restarts the record in mode k (1 the slowest): every angle at its rest plus
amplitude degrees times the mode's shape, every rate zero, as ondivar-run
--mode k --amplitude deg starts; the clock is kept.)")
        .def("lyapunov", &lyapunov, py::arg("duration"), py::arg("delta") = 1e-8, py::arg("renormalise") = 1.0,
             R"(Runs as run(duration) does with a twin beside the record (its last pendulum's
angle moved by delta, brought back to delta every renormalise time units:
Benettin's method, as ondivar-run --lyapunov) and returns the largest
Lyapunov exponent over the run. SimulationError on a fault of the record's
step; a fault of the twin's own step ends the estimate there.)")
        .def_property_readonly("state", &state_of,
                               "The current state (a read-only copy): 2N numbers, the angles, then the rates or "
                               "momenta.")
        .def_property_readonly(
            "time",
            [](Simulation& s) {
                // Even a read takes the lock: while another thread steps the record this raises
                // RuntimeError and does not return a time from the middle of a step. Locking
                // changes the mutex, so the lambda takes a non-const reference.
                const auto lock = s.hold();
                return s.record().time();
            },
            "t0 + count x step, the page's clock.")
        .def_property_readonly(
            "count",
            [](Simulation& s) {
                const auto lock = s.hold();
                // The lock is held until the value has been copied out through the pointer.
                return *s.record().parts().count;
            },
            "The page steps taken since t0.")
        .def_property_readonly(
            "energy",
            [](Simulation& s) {
                const auto lock = s.hold();
                // Asked of the stepper and not stored, so it belongs to the state at the moment of
                // the call.
                return s.stepper().energy();
            },
            "The energy of the current state, NaN when it cannot be computed.")
        .def_property_readonly(
            "page", [](const Simulation& s) { return std::string(s.record().system().key); }, "The page's key.")
        .def_property_readonly(
            "form", [](const Simulation& s) { return std::string(files::form_key(s.record().form())); },
            "'lagrange' or 'hamilton'.")
        .def_property_readonly(
            "number", [](const Simulation& s) { return s.record().pendulums(); }, "N, the number of pendulums.")
        .def_property_readonly(
            "integrator",
            [](const Simulation& s) { return std::string(files::integrator_key(s.settings().integrator)); },
            "The integrator in use: 'rk4', 'dopri5' or 'rkf78'.")
        .def_property_readonly(
            "tolerance", [](const Simulation& s) { return s.settings().tolerance; },
            "The adaptive integrators' tolerance.")
        .def(
            "setup",
            [](Simulation& s) {
                const auto lock = s.hold();
                // settings() includes the integrator and tolerance given to the constructor, so a
                // simulation made from the returned setup continues with them and not with the
                // original ones.
                return files::capture(s.record(), s.settings());
            },
            "The current record as a Setup (as ondivar-run --final writes it), with the integrator in use.")
        .def("__repr__", [](Simulation& s) {
            // Takes no lock, so a simulation can be printed while another thread is running it;
            // the time and the state, which change from step to step, are left out.
            return "<ondivar.Simulation page='" + std::string(s.record().system().key) + "' form='" +
                   std::string(files::form_key(s.record().form())) + "' integrator='" +
                   std::string(files::integrator_key(s.settings().integrator)) + "'>";
        });
}
