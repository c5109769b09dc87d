// SPDX-License-Identifier: GPL-3.0-or-later
// The table of systems (registry.h): one Traits block per record type, and
// the entry every part of the program reads, made from it.
#include "simulation/registry.h"

#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/dp_model.h"
#include "models/drp_model.h"
#include "models/momenta.h"
#include "models/parallel_model.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace sim {

namespace {

// --- fields -------------------------------------------------------------

// A number of the record.
template <class S, auto member>
constexpr Field number_field(std::string_view name) {
    // The member is a template argument, so the lambdas capture nothing and convert to the plain
    // function pointers of Field. Both ignore the index. The untyped pointer must be the record
    // itself, an S, and not what System::model returns.
    return {name, false, [](const void* r, int) { return static_cast<const S*>(r)->*member; },
            [](void* r, int, double v) { static_cast<S*>(r)->*member = v; }};
}

// A per-pendulum field kept as two members (the double pendulums).
template <class S, auto first, auto second>
constexpr Field pair_field(std::string_view name) {
    // Entry 0 is the first member and every other index falls to the second: for "mass", k = 0
    // gives mass1 and k = 1 gives mass2. Nothing tests the index, so the caller keeps it below the
    // number of pendulums.
    return {name, true,
            [](const void* r, int k) {
                const S* s = static_cast<const S*>(r);
                return k == 0 ? s->*first : s->*second;
            },
            [](void* r, int k, double v) {
                // The conditional below yields the member itself, not a copy, which is why it can
                // stand on the left of the assignment.
                S* s = static_cast<S*>(r);
                (k == 0 ? s->*first : s->*second) = v;
            }};
}

// A per-pendulum Vector.
template <class S, auto member>
constexpr Field array_field(std::string_view name) {
    // The index goes straight into the vector, k = 0 being the first pendulum. There is no bounds
    // test here, so k must stay below the record's number of pendulums.
    return {name, true, [](const void* r, int k) { return (static_cast<const S*>(r)->*member)[k]; },
            [](void* r, int k, double v) { (static_cast<S*>(r)->*member)[k] = v; }};
}

// The fields of the whole system that every record ends with.
template <class S>
constexpr Field kTail[] = {
    number_field<S, &S::x_amplitude>("x_amplitude"), number_field<S, &S::x_frequency>("x_frequency"),
    number_field<S, &S::y_amplitude>("y_amplitude"), number_field<S, &S::y_frequency>("y_frequency"),
    number_field<S, &S::x_offset>("x_offset"),       number_field<S, &S::y_offset>("y_offset"),
    number_field<S, &S::gravity>("gravity"),         number_field<S, &S::step>("step"),
};

// The six names are those of kPendulums, in the same order, so a reader by name finds "mass"
// whether a record keeps it as two members or as a vector.
template <class S>
constexpr Field kPairs[] = {
    pair_field<S, &S::mass1, &S::mass2>("mass"),
    pair_field<S, &S::length1, &S::length2>("length"),
    pair_field<S, &S::friction1, &S::friction2>("friction"),
    pair_field<S, &S::torque_bias1, &S::torque_bias2>("torque_bias"),
    pair_field<S, &S::torque_amplitude1, &S::torque_amplitude2>("torque_amplitude"),
    pair_field<S, &S::torque_frequency1, &S::torque_frequency2>("torque_frequency"),
};

// Adding, renaming or moving an entry here changes the field list of every record type joined from
// it, and kPairs has to follow if the double pendulums are to keep the same names and order.
template <class S>
constexpr Field kPendulums[] = {
    array_field<S, &S::mass>("mass"),
    array_field<S, &S::length>("length"),
    array_field<S, &S::friction>("friction"),
    array_field<S, &S::torque_bias>("torque_bias"),
    array_field<S, &S::torque_amplitude>("torque_amplitude"),
    array_field<S, &S::torque_frequency>("torque_frequency"),
};

// The files' order: the six fields of every pendulum, then (rigid bodies)
// the hinges and inertias, then the tail.
template <std::size_t... sizes>
constexpr auto joined(const Field (&... parts)[sizes]) {
    // The length is the sum of the parts' lengths, known at compile time: 6 + 8 = 14 fields for
    // DPSystem, 6 + 3 + 8 = 17 for DRPSystem.
    std::array<Field, (sizes + ...)> out{};
    // The comma fold runs the parts from left to right, and i is where the next one starts. For
    // DRPSystem the copies begin at 0, 6 and 9, and i ends at 17, the array's size.
    std::size_t i = 0;
    ((std::copy(parts, parts + sizes, out.begin() + static_cast<std::ptrdiff_t>(i)), i += sizes), ...);
    return out;
}

// Distance and angle are single numbers for the whole system here, while the inertia is kept per
// pendulum. In kRigidHinges the same three names are all per pendulum, so a reader must look at
// per_pendulum and not go by the name.
template <class S>
constexpr Field kDoubleRigidHinge[] = {
    number_field<S, &S::distance>("distance"),
    number_field<S, &S::angle>("angle"),
    pair_field<S, &S::inertia1, &S::inertia2>("inertia"),
};

template <class S>
constexpr Field kRigidHinges[] = {
    array_field<S, &S::distance>("distance"),
    array_field<S, &S::angle>("angle"),
    array_field<S, &S::inertia>("inertia"),
};

// --- the systems ---------------------------------------------------------

template <class S>
struct Traits;

// Each Traits block supplies the same set of names, which entry() picks up; a name it needs and
// does not find stops the build. The block has fixed_pendulums and no most_pendulums, which is
// what makes the number of this system fixed.
template <>
struct Traits<DPSystem> {
    static constexpr std::string_view key = "dp", title = "Double Pendulum";
    static constexpr int fixed_pendulums = 2;
    // A static member, because System::fields is only a span on it: the array has to live as long
    // as the table.
    static constexpr auto fields = joined(kPairs<DPSystem>, kTail<DPSystem>);
    static constexpr DvdtFunction lagrange = dp_dvdt_lagrange, hamilton = dp_dvdt_hamilton;
    // The table's function pointers take an untyped model, so wrappers like this one put the type
    // back. The cast is right only for a pointer that came from System::model of the same entry.
    static double energy_lagrange(const void* m, double t, const double* y) {
        return dp_energy_lagrange(static_cast<const DPSystem*>(m), t, y);
    }
    static double energy_hamilton(const void* m, double t, const double* y) {
        return dp_energy_hamilton(static_cast<const DPSystem*>(m), t, y);
    }
    static void momenta(const void* m, double t, const double* th, const double* w, double* p) {
        dp_momenta(static_cast<const DPSystem*>(m), t, th, w, p);
    }
    static Rest rest(const void* m) { return stable_rest(*static_cast<const DPSystem*>(m)); }
    // The leading :: is needed: inside the struct the plain name finds this member first and hides
    // the model's function. The same holds for highest_frequency below, but not for stable_rest
    // and normal_modes, whose names differ from the members'.
    static double rest_energy(const void* m) { return ::rest_energy(*static_cast<const DPSystem*>(m)); }
    static NormalModes modes(const void* m) { return normal_modes(*static_cast<const DPSystem*>(m)); }
    static double highest_frequency(const void* m) { return ::highest_frequency(*static_cast<const DPSystem*>(m)); }
};

template <>
struct Traits<DRPSystem> {
    static constexpr std::string_view key = "drp", title = "Double Rigid Pendulum";
    static constexpr int fixed_pendulums = 2;
    // The hinge fields stand between the pairs and the tail, giving the order mass to
    // torque_frequency, distance, angle, inertia, then x_amplitude to step.
    static constexpr auto fields = joined(kPairs<DRPSystem>, kDoubleRigidHinge<DRPSystem>, kTail<DRPSystem>);
    static constexpr DvdtFunction lagrange = drp_dvdt_lagrange, hamilton = drp_dvdt_hamilton;
    static double energy_lagrange(const void* m, double t, const double* y) {
        return drp_energy_lagrange(static_cast<const DRPSystem*>(m), t, y);
    }
    static double energy_hamilton(const void* m, double t, const double* y) {
        return drp_energy_hamilton(static_cast<const DRPSystem*>(m), t, y);
    }
    static void momenta(const void* m, double t, const double* th, const double* w, double* p) {
        drp_momenta(static_cast<const DRPSystem*>(m), t, th, w, p);
    }
    static Rest rest(const void* m) { return stable_rest(*static_cast<const DRPSystem*>(m)); }
    static double rest_energy(const void* m) { return ::rest_energy(*static_cast<const DRPSystem*>(m)); }
    static NormalModes modes(const void* m) { return normal_modes(*static_cast<const DRPSystem*>(m)); }
    static double highest_frequency(const void* m) { return ::highest_frequency(*static_cast<const DRPSystem*>(m)); }
};

// The two parallel records: their equations read the ParallelModel block.
template <class S>
struct ParallelTraits {
    static constexpr auto fields = joined(kPendulums<S>, kRigidHinges<S>, kTail<S>);
    static constexpr DvdtFunction lagrange = parallel_dvdt_lagrange, hamilton = parallel_dvdt_hamilton;
    // The conversion to the ParallelModel base is done while the type S is still known, since the
    // base need not lie at the record's own address. Every wrapper below casts back to
    // ParallelModel, so it must be given this pointer and never the record's.
    static void* model(S& s) { return static_cast<ParallelModel*>(&s); }
    static double energy_lagrange(const void* m, double t, const double* y) {
        return parallel_energy_lagrange(static_cast<const ParallelModel*>(m), t, y);
    }
    static double energy_hamilton(const void* m, double t, const double* y) {
        return parallel_energy_hamilton(static_cast<const ParallelModel*>(m), t, y);
    }
    static void momenta(const void* m, double t, const double* th, const double* w, double* p) {
        parallel_momenta(static_cast<const ParallelModel*>(m), t, th, w, p);
    }
    static Rest rest(const void* m) { return stable_rest(*static_cast<const ParallelModel*>(m)); }
    static double rest_energy(const void* m) { return ::rest_energy(*static_cast<const ParallelModel*>(m)); }
    static NormalModes modes(const void* m) { return normal_modes(*static_cast<const ParallelModel*>(m)); }
    static double highest_frequency(const void* m) { return ::highest_frequency(*static_cast<const ParallelModel*>(m)); }
};

// The number is fixed at 4 although the parameters are vectors, as in SMRPSystem: it is the
// absence of most_pendulums, not the way the fields are stored, that decides.
template <>
struct Traits<SQRPSystem> : ParallelTraits<SQRPSystem> {
    static constexpr std::string_view key = "sqrp", title = "Parallel-Quadruple Pendulum";
    static constexpr int fixed_pendulums = 4;
};

template <>
struct Traits<SMRPSystem> : ParallelTraits<SMRPSystem> {
    static constexpr std::string_view key = "smrp", title = "Parallel-Multiple Pendulum";
    // The presence of most_pendulums is what kChosen tests. With it a type must also have
    // default_pendulums, set_number, refresh and a member called number.
    static constexpr int most_pendulums = kSMRPMaxNumber, default_pendulums = 10;
    static void set_number(SMRPSystem* s, int n) { smrp_set_number(s, n); }
    // It has nothing to bring up to date, but entry() calls refresh for every type whose number is
    // chosen, so the empty function must be there.
    static void refresh(SMRPSystem*) {}
};

template <>
struct Traits<CMPSystem> {
    static constexpr std::string_view key = "cmp", title = "Multiple Pendulum";
    static constexpr int most_pendulums = kCMPMaxNumber, default_pendulums = 6;
    static constexpr auto fields = joined(kPendulums<CMPSystem>, kTail<CMPSystem>);
    static constexpr DvdtFunction lagrange = cmp_dvdt_lagrange, hamilton = cmp_dvdt_hamilton;
    static void set_number(CMPSystem* s, int n) { cmp_set_number(s, n); }
    // A Field's set writes the bare entry and nothing else, so the tail masses are out of date
    // after a mass is set until this runs. Several fields can be set first and refreshed once.
    static void refresh(CMPSystem* s) { cmp_update_tail_mass(s); }
    static double energy_lagrange(const void* m, double t, const double* y) {
        return cmp_energy_lagrange(static_cast<const CMPSystem*>(m), t, y);
    }
    static double energy_hamilton(const void* m, double t, const double* y) {
        return cmp_energy_hamilton(static_cast<const CMPSystem*>(m), t, y);
    }
    static void momenta(const void* m, double t, const double* th, const double* w, double* p) {
        cmp_momenta(static_cast<const CMPSystem*>(m), t, th, w, p);
    }
    static Rest rest(const void* m) { return stable_rest(*static_cast<const CMPSystem*>(m)); }
    static double rest_energy(const void* m) { return ::rest_energy(*static_cast<const CMPSystem*>(m)); }
    static NormalModes modes(const void* m) { return normal_modes(*static_cast<const CMPSystem*>(m)); }
    static double highest_frequency(const void* m) { return ::highest_frequency(*static_cast<const CMPSystem*>(m)); }
};

template <>
struct Traits<CMRPSystem> {
    static constexpr std::string_view key = "cmrp", title = "Multiple Rigid Pendulum";
    // Its modes come from a dense reduction, O(N^3): 3 ms at 300 pendulums.
    static constexpr int quick_frequency_most = 300;
    static constexpr int most_pendulums = kCMRPMaxNumber, default_pendulums = 6;
    static constexpr auto fields = joined(kPendulums<CMRPSystem>, kRigidHinges<CMRPSystem>, kTail<CMRPSystem>);
    static constexpr DvdtFunction lagrange = cmrp_dvdt_lagrange, hamilton = cmrp_dvdt_hamilton;
    static void set_number(CMRPSystem* s, int n) { cmrp_set_number(s, n); }
    // Two caches are kept here, where CMPSystem has one. Both are recomputed whichever field was
    // set, as the caller does not say what changed.
    static void refresh(CMRPSystem* s) {
        cmrp_update_tail_mass(s);
        cmrp_update_mass_diagonal(s);
    }
    static double energy_lagrange(const void* m, double t, const double* y) {
        return cmrp_energy_lagrange(static_cast<const CMRPSystem*>(m), t, y);
    }
    static double energy_hamilton(const void* m, double t, const double* y) {
        return cmrp_energy_hamilton(static_cast<const CMRPSystem*>(m), t, y);
    }
    static void momenta(const void* m, double t, const double* th, const double* w, double* p) {
        cmrp_momenta(static_cast<const CMRPSystem*>(m), t, th, w, p);
    }
    static Rest rest(const void* m) { return stable_rest(*static_cast<const CMRPSystem*>(m)); }
    static double rest_energy(const void* m) { return ::rest_energy(*static_cast<const CMRPSystem*>(m)); }
    static NormalModes modes(const void* m) { return normal_modes(*static_cast<const CMRPSystem*>(m)); }
    static double highest_frequency(const void* m) { return ::highest_frequency(*static_cast<const CMRPSystem*>(m)); }
};

// --- the entry of a record type ------------------------------------------

template <class S>
constexpr bool kChosen = requires { Traits<S>::most_pendulums; };

// The one place that knows where N comes from: the record's own number where it is chosen, the
// constant of its Traits otherwise. The branch not taken is discarded, so a fixed system needs no
// number member.
template <class S>
int pendulums(const S& s) {
    if constexpr (kChosen<S>)
        return s.number;
    else
        return Traits<S>::fixed_pendulums;
}

// Only a Traits with a model() function, here the two parallel ones, hands out a part of the
// record; for the others the record is the model. The result loses its type, so it fits only the
// functions of the same entry.
template <class S>
void* model_of(S& s) {
    if constexpr (requires { Traits<S>::model(s); })
        return Traits<S>::model(s);
    else
        return &s;
}

// A record as the window has it after its construction: the number edit's
// commit where there is one, then Reset.
template <class S>
void* create() {
    auto* s = new S();
    if constexpr (kChosen<S>) {
        // Nothing owns the record yet, so a throw from set_number would leak it. It is deleted
        // here and the exception goes on to the caller.
        try {
            Traits<S>::set_number(s, Traits<S>::default_pendulums);
        } catch (...) {
            delete s;
            throw;
        }
    }
    // This must follow set_number, as N is read from the number just set. The state holds 2N
    // doubles, so 12 are copied for a CMPSystem with its default 6 pendulums.
    vector_copy(2 * pendulums(*s), s->initial, s->state);
    // With count and t0 both zero the record's clock, t0 + count x step, reads 0 whatever the step
    // is.
    s->count = 0;
    s->t0 = 0.0;
    return s;
}

template <class S>
constexpr System entry() {
    using T = Traits<S>;
    // Value-initialised, so a member added to System and not filled in below is null or zero
    // rather than indeterminate.
    System e{};
    e.key = T::key;
    e.title = T::title;
    e.chosen_number = kChosen<S>;
    if constexpr (kChosen<S>) {
        e.most_pendulums = T::most_pendulums;
        e.default_pendulums = T::default_pendulums;
        e.set_number = [](void* r, int n) { T::set_number(static_cast<S*>(r), n); };
        e.refresh = [](void* r) { T::refresh(static_cast<S*>(r)); };
    } else {
        // For a fixed number, refresh is a function that does nothing, so callers may call it on
        // any entry. By contrast set_number is null, and chosen_number has to be tested before it
        // is called.
        e.most_pendulums = e.default_pendulums = T::fixed_pendulums;
        e.set_number = nullptr;
        e.refresh = [](void*) {};
    }
    e.fields = T::fields;
    e.lagrange = T::lagrange;
    e.hamilton = T::hamilton;
    e.create = create<S>;
    // The cast gives delete the type it needs to run the right destructor; the record must
    // therefore come from create of this same entry.
    e.destroy = [](void* r) noexcept { delete static_cast<S*>(r); };
    e.pendulums = [](const void* r) { return pendulums(*static_cast<const S*>(r)); };
    // The pointers lead into the record itself: writing through them changes its state, form or
    // clock, and they must not outlive it.
    e.parts = [](void* r) {
        S* s = static_cast<S*>(r);
        return Parts{s->initial, s->state, s->next, &s->dvdt, &s->count, &s->t0, &s->step};
    };
    e.model = [](void* r) { return model_of(*static_cast<S*>(r)); };
    e.energy_lagrange = T::energy_lagrange;
    e.energy_hamilton = T::energy_hamilton;
    e.momenta = T::momenta;
    e.rest = T::rest;
    e.rest_energy = T::rest_energy;
    e.modes = T::modes;
    e.highest_frequency = T::highest_frequency;
    // Without a limit of its own a system counts as quick up to its largest number; of the types
    // here only CMRPSystem sets one.
    if constexpr (requires { T::quick_frequency_most; })
        e.quick_frequency_most = T::quick_frequency_most;
    else
        e.quick_frequency_most = e.most_pendulums;
    return e;
}

// The table, in the order of the window's tabs.
const System kSystems[] = {
    entry<DPSystem>(),   entry<DRPSystem>(), entry<SQRPSystem>(),
    entry<SMRPSystem>(), entry<CMPSystem>(), entry<CMRPSystem>(),
};

}  // namespace

std::span<const System> systems() { return kSystems; }

// The match is exact, case included, and an unknown key gives null, which the caller has to test.
// The pointer stays good for the whole run, as the table is static.
const System* find_system(std::string_view key) {
    for (const System& s : kSystems)
        if (s.key == key) return &s;
    return nullptr;
}

std::string_view system_keys() {
    // Built on the first call and kept, so that the returned view always has a living string
    // behind it.
    static const std::string keys = [] {
        std::string k;
        // The separator is put in front of every key but the first: k is empty, then "dp", then
        // "dp, drp".
        for (const System& s : kSystems) k += (k.empty() ? "" : ", ") + std::string(s.key);
        return k;
    }();
    return keys;
}

template <class S>
const System& system_of() {
    // Looked up once per type. The result is dereferenced untested, which holds because every type
    // instantiated below has its line in the table.
    static const System& entry = *find_system(Traits<S>::key);
    return entry;
}

// The header only declares the template, so other sources can link only to the types instantiated
// here. A new record type needs its line as well.
template const System& system_of<DPSystem>();
template const System& system_of<DRPSystem>();
template const System& system_of<SQRPSystem>();
template const System& system_of<SMRPSystem>();
template const System& system_of<CMPSystem>();
template const System& system_of<CMRPSystem>();

// The form is read from the derivative function the record has in use, so y must be in that form:
// rates in its second half for Lagrange, momenta for Hamilton.
double RecordView::energy(double t, const double* y) const {
    const void* m = model();
    return form() == Form::Lagrange ? system_->energy_lagrange(m, t, y) : system_->energy_hamilton(m, t, y);
}

void RecordView::state_of(double t, const double* angles, const double* rates, double* state) const {
    const int n = pendulums();
    // The momenta come first because they are the step that can fail: if they throw, the angles in
    // state have not been touched either. Filling the angles first would leave a half-written
    // state.
    if (form() == Form::Hamilton) {
        system_->momenta(model(), t, angles, rates, state + n);  // written only when it succeeds
    } else {
        for (int i = 0; i < n; ++i) state[n + i] = rates[i];
    }
    for (int i = 0; i < n; ++i) state[i] = angles[i];
}

void RecordView::rates_of(double t, const double* state, double* rates) const {
    const int n = pendulums();
    if (form() == Form::Lagrange) {
        for (int i = 0; i < n; ++i) rates[i] = state[n + i];
        return;
    }
    // The first N derivatives of a Hamilton state are those of the angles, which are the rates
    // wanted. The buffer has room for all 2N because the function writes the momenta's derivatives
    // too; with 2 pendulums, entries 0 and 1 are kept. A throw leaves rates as it was.
    std::vector<double> dydt(static_cast<std::size_t>(2 * n));
    system_->hamilton(model(), t, state, dydt.data());
    for (int i = 0; i < n; ++i) rates[i] = dydt[static_cast<std::size_t>(i)];
}

// If create throws, the object was never constructed and its destructor does not run, so there is
// nothing to release.
Record::Record(const System& system) : RecordView(system, system.create()) {}

Record::~Record() {
    if (record_) system_->destroy(record_);
}

// The base copy takes both pointers, and clearing the other's record leaves a single owner. The
// emptied object can be destroyed or assigned to, but not asked for its pendulums or state.
Record::Record(Record&& other) noexcept : RecordView(other) { other.record_ = nullptr; }

Record& Record::operator=(Record&& other) noexcept {
    // Without this test a self-move would destroy the record and then keep the dangling pointer.
    if (this != &other) {
        // The old record must go before system_ is replaced, as only the entry that made it knows
        // its type.
        if (record_) system_->destroy(record_);
        system_ = other.system_;
        record_ = std::exchange(other.record_, nullptr);
    }
    return *this;
}

}  // namespace sim
