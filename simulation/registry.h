// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of systems: the one table that says what each pendulum system
// is. Its key and title, whether its number of pendulums is chosen and up to
// which bound, the fields of its record, both forms' derivative and energy
// functions, and how a record of it is made, sized and read. The setup
// files, the CSV, ondivar-run, the command line, the window and the tests
// read this table instead of keeping lists of their own.
//
// A record is handled through its entry with an untyped pointer, as the
// derivative functions handle it: `RecordView` is such a pointer with its
// entry, `Record` one that owns its record. The typed records stay what the
// models define (DPSystem, ...); the pages hold theirs by value and view it
// through `system_of<S>()`.
//
// Adding a system: its model in models/, one `Traits` block and one line of
// the table in registry.cpp, its page, and its lines in CMake.
#pragma once

#include "models/modes.h"
#include "numeric/arrays.h"

#include <span>
#include <string_view>

namespace sim {

enum class Form { Lagrange, Hamilton };

// A parameter of a record as the files name it: one number for the whole
// system, or one per pendulum (entry k for pendulum k + 1). get and set read
// and write entry k (0 for a number) of the untyped record; they check
// nothing. Every value must be a finite double; that is the only bound on a
// parameter (a setup or an edit refuses anything else).
struct Field {
    std::string_view name;
    bool per_pendulum;
    double (*get)(const void* record, int k);
    void (*set)(void* record, int k, double value);
};

// What the stepper reads and writes of a record: its state vectors (2N
// doubles each), the derivative function in use, and its clock, the time
// being t0 + count x step.
struct Parts {
    double* initial;
    double* state;
    double* next;
    DvdtFunction* dvdt;
    int* count;
    double* t0;
    double* step;
};

struct System {
    std::string_view key;    // "dp", the name in files and on command lines
    std::string_view title;  // "Double Pendulum", the page's tab
    // Whether the number of pendulums is the user's choice (smrp, cmp, cmrp);
    // the most pendulums a record takes (the fixed number otherwise) and the
    // number a new record has.
    bool chosen_number;
    int most_pendulums;
    int default_pendulums;
    // The parameters, in the order of the files.
    std::span<const Field> fields;
    DvdtFunction lagrange;
    DvdtFunction hamilton;

    // A new record with its defaults and default_pendulums pendulums, at its
    // initial state at time 0 (std::bad_alloc when the heap refuses); and its
    // release.
    void* (*create)();
    void (*destroy)(void* record) noexcept;
    // Gives the record n pendulums with their defaults, all or nothing
    // (std::bad_alloc, the record as it was); only where chosen_number, with
    // 1 <= n <= most_pendulums.
    void (*set_number)(void* record, int n);
    // Brings the record's caches (sums of masses and the like) up to date
    // after its fields were set.
    void (*refresh)(void* record);
    // N; 0 for a record that could not be given its pendulums.
    int (*pendulums)(const void* record);
    Parts (*parts)(void* record);
    // What the derivative and energy functions read: the record itself, or
    // the block of it that the model's equations see.
    void* (*model)(void* record);
    // The energy of y at t in each form; FloatingPointError on a fault.
    double (*energy_lagrange)(const void* model, double t, const double* y);
    double (*energy_hamilton)(const void* model, double t, const double* y);
    // The canonical momenta p (N) of the angles th and rates w (N each) at t
    // (models/momenta.h); p may alias w.
    void (*momenta)(const void* model, double t, const double* th, const double* w, double* p);
    // The system hanging at rest where its potential is least, the pivot
    // still (models/modes.h): the rest, its energy alone, the normal modes
    // about it and their highest frequency alone.
    Rest (*rest)(const void* model);
    double (*rest_energy)(const void* model);
    NormalModes (*modes)(const void* model);
    double (*highest_frequency)(const void* model);
    // The most pendulums whose highest frequency takes at most a few
    // milliseconds, so that a page can learn it at every commit.
    int quick_frequency_most;
};

// Every system, in the order of the window's tabs.
std::span<const System> systems();

// The system of that key, or null.
const System* find_system(std::string_view key);

// The keys, "dp, drp, sqrp, smrp, cmp, cmrp", for messages and help texts.
std::string_view system_keys();

// The entry of a record type of the models (DPSystem, ..., CMRPSystem).
template <class S>
const System& system_of();

// A record of any system and its entry, not owned.
class RecordView {
public:
    RecordView() = default;
    RecordView(const System& system, void* record) : system_(&system), record_(record) {}

    const System& system() const { return *system_; }
    void* record() const { return record_; }
    bool empty() const { return record_ == nullptr; }

    int pendulums() const { return system_->pendulums(record_); }
    int dimension() const { return 2 * pendulums(); }
    Parts parts() const { return system_->parts(record_); }
    void* model() const { return system_->model(record_); }
    Form form() const { return *parts().dvdt == system_->lagrange ? Form::Lagrange : Form::Hamilton; }
    void set_form(Form form) const { *parts().dvdt = form == Form::Lagrange ? system_->lagrange : system_->hamilton; }
    // t0 + count x step, the record's clock.
    double time() const {
        const Parts p = parts();
        return *p.t0 + static_cast<double>(*p.count) * *p.step;
    }
    // The energy of y at t in the record's form; FloatingPointError on a
    // fault.
    double energy(double t, const double* y) const;
    // The state (2N) of the angles and rates (N each) at t in the record's
    // form: the rates themselves in Lagrange's, their momenta in Hamilton's.
    // Written only when it can be computed (FloatingPointError otherwise).
    void state_of(double t, const double* angles, const double* rates, double* state) const;
    // The rates (N) of a state (2N) at t: its second half in Lagrange's
    // form, the rates the Hamilton equations recover from its momenta in
    // Hamilton's (FloatingPointError when they cannot be computed).
    void rates_of(double t, const double* state, double* rates) const;

protected:
    const System* system_ = nullptr;
    void* record_ = nullptr;
};

// A record of a system that this object owns: made at its defaults
// (System::create) and released with it.
class Record : public RecordView {
public:
    explicit Record(const System& system);
    ~Record();
    Record(Record&& other) noexcept;
    Record& operator=(Record&& other) noexcept;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

}  // namespace sim
