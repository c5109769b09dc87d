// SPDX-License-Identifier: GPL-3.0-or-later
// Setup files: one page's record, its form and the page's settings, as JSON.
//
//   {
//     "format": "ondivar-setup",
//     "version": 1,
//     "page": "dp" | "drp" | "sqrp" | "smrp" | "cmp" | "cmrp",  (the system's key)
//     "form": "lagrange" | "hamilton",
//     "integrator": "rk4" | "dopri5" | "rkf78",
//     "tolerance": 1e-09,
//     "wait": 10,
//     "scale": 1,
//     "number": 6,                      (smrp, cmp and cmrp only)
//     "mass": [1, 1, ...],              (the system's fields, in the registry)
//     ...
//     "step": 0.01,
//     "initial": [...],                 (2N: the angles, then the rates or momenta)
//     "state": [...],                   (2N, where the motion stands)
//     "t0": 0,
//     "count": 0,
//     "time": 0
//   }
//
// A per-pendulum field is an array of N numbers, entry k - 1 for pendulum k
// (on the double pendulums mass1 and mass2 become "mass": [m1, m2]); a field
// of the whole system is a number. Angles are in radians, as in the record.
// Every double is written in its shortest round-trip form, so a record saved
// and opened again has the same bits. "t0" and "count" are the record's own
// clock (the time is t0 + count × step); "time" is that sum, written for
// whoever reads the file, and a file whose "time" is not exactly the double
// t0 + count × step is refused. "wait" is the timer's interval in whole
// milliseconds.
//
// Opening trusts nothing: everything is checked into a Setup before anything
// is applied, and the first fault refuses the whole file with a SetupError
// that names the file and the key.
#pragma once

#include "messages/messages.h"
#include "numeric/integrator.h"
#include "simulation/registry.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QString;

namespace files {

using sim::Form;
enum class IntegratorKey { RungeKutta4, DormandPrince54, Fehlberg78 };

// "lagrange", "hamilton"; "rk4", "dopri5", "rkf78". The readers return false
// for any other text.
std::string_view form_key(Form form);
bool form_from_key(std::string_view key, Form& form);
std::string_view integrator_key(IntegratorKey integrator);
bool integrator_from_key(std::string_view key, IntegratorKey& integrator);
// The integrator a key stands for, and back.
IntegratorKind integrator_kind(IntegratorKey integrator);
IntegratorKey integrator_key_of(IntegratorKind kind);

inline constexpr int kSetupVersion = 1;
// Larger files are refused before they are read.
inline constexpr std::int64_t kMostSetupBytes = std::int64_t{64} << 20;
// The timer's interval, milliseconds: 0 (as soon as the window is idle) up
// to an hour.
inline constexpr int kMostWait = 3'600'000;
// The adaptive integrators' tolerance lies in (0, 1].
inline constexpr double kDefaultTolerance = ::kDefaultTolerance;

// The file gives "number" on the systems whose number of pendulums is
// chosen, up to the system's bound; the others have their fixed number. The
// fields are the system's (sim::System::fields) in their order: a number
// for a field of the whole system, an array for a per-pendulum one.

// What the window keeps of a page besides its record.
struct PageSettings {
    IntegratorKey integrator = IntegratorKey::RungeKutta4;
    double tolerance = kDefaultTolerance;
    int wait = 10;  // milliseconds
    double scale = 1.0;
};

// One field's values: one entry for a number, N for a per-pendulum array.
struct SetupField {
    std::string name;
    std::vector<double> values;
};

// A page's setup, apart from any record: what a file holds.
struct Setup {
    const sim::System* system = &sim::systems().front();
    Form form = Form::Lagrange;
    PageSettings settings;
    int number = 2;                  // N, also on the pages of a fixed number
    std::vector<SetupField> fields;  // in the order of system->fields
    std::vector<double> initial;     // 2N
    std::vector<double> state;       // 2N
    double t0 = 0.0;
    int count = 0;

    int dimension() const { return 2 * number; }
    // t0 + count × step, as the page computes its time.
    double time() const;
    // The field of that name; throws std::out_of_range for a name the
    // setup does not have.
    const std::vector<double>& field(std::string_view name) const;
    std::vector<double>& field(std::string_view name);
};

// A setup that cannot be had: the message says which file (or
// msg::Id::TheSetup for a setup of the program's own) and the first key at
// fault.
class SetupError : public msg::Error {
public:
    SetupError(msg::Message message, std::string key) : msg::Error(std::move(message)), key_(std::move(key)) {}
    // The key at fault; empty when the fault is not one key's (the file's
    // size, its syntax, a read or write failure).
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

// Checks a setup as a file's is checked (fields, lengths, bounds, the
// numbers finite); throws SetupError naming `what` and the first bad key.
void validate_setup(const Setup& setup, const msg::Message& what = msg::Message(msg::Id::TheSetup));

// The file's text, UTF-8, keys in the order above, each on a line of its
// own. Throws SetupError when the setup is not valid.
std::string setup_to_json(const Setup& setup);

// Reads a file's text. file_name only names the file in the message of the
// SetupError thrown for any fault: msg::Id::CannotOpen, then why (in
// English "Cannot open '<file>': the array of the key "mass" does not hold
// 2 numbers (it holds 3)").
Setup setup_from_json(std::string_view text, const msg::Message& file_name);

// The file at path, refused unread when it is larger than kMostSetupBytes.
Setup read_setup_file(const QString& path);

// Writes through a temporary file renamed into place (QSaveFile): a failure
// leaves an old file at path whole and no new one. Throws SetupError when
// the setup is not valid or the file cannot be written
// (msg::Id::CannotSave, then why).
void write_setup_file(const QString& path, const Setup& setup);

}  // namespace files
