// SPDX-License-Identifier: GPL-3.0-or-later
// Setups to and from the records: one visit of each record's fields in the
// order of page_fields serves both directions.
#include "files/records.h"

#include <array>
#include <stdexcept>
#include <type_traits>

namespace files {

namespace {

// The fields of each record, in the order of page_fields(page): visit calls
// f(name, double& value) for a field of the whole system, f(name,
// std::array<double*, 2>) for a pair of members, f(name, double* array) for
// a per-pendulum Vector.
template <class S, class F>
void visit_tail(S& s, F&& f) {
    f("x_amplitude", s.x_amplitude);
    f("x_frequency", s.x_frequency);
    f("y_amplitude", s.y_amplitude);
    f("y_frequency", s.y_frequency);
    f("x_offset", s.x_offset);
    f("y_offset", s.y_offset);
    f("gravity", s.gravity);
    f("step", s.step);
}

template <class S, class F>
void visit_pairs(S& s, F&& f) {
    f("mass", std::array<double*, 2>{&s.mass1, &s.mass2});
    f("length", std::array<double*, 2>{&s.length1, &s.length2});
    f("friction", std::array<double*, 2>{&s.friction1, &s.friction2});
    f("torque_bias", std::array<double*, 2>{&s.torque_bias1, &s.torque_bias2});
    f("torque_amplitude", std::array<double*, 2>{&s.torque_amplitude1, &s.torque_amplitude2});
    f("torque_frequency", std::array<double*, 2>{&s.torque_frequency1, &s.torque_frequency2});
}

template <class F>
void visit(DPSystem& s, F&& f) {
    visit_pairs(s, f);
    visit_tail(s, f);
}

template <class F>
void visit(DRPSystem& s, F&& f) {
    visit_pairs(s, f);
    f("distance", s.distance);
    f("angle", s.angle);
    f("inertia", std::array<double*, 2>{&s.inertia1, &s.inertia2});
    visit_tail(s, f);
}

// The per-pendulum fields every page with Vectors of them has, first in its
// file.
template <class S, class F>
void visit_pendulums(S& s, F&& f) {
    f("mass", s.mass);
    f("length", s.length);
    f("friction", s.friction);
    f("torque_bias", s.torque_bias);
    f("torque_amplitude", s.torque_amplitude);
    f("torque_frequency", s.torque_frequency);
}

template <class S, class F>
void visit_rigid(S& s, F&& f) {
    visit_pendulums(s, f);
    f("distance", s.distance);
    f("angle", s.angle);
    f("inertia", s.inertia);
    visit_tail(s, f);
}

template <class F>
void visit(SQRPSystem& s, F&& f) { visit_rigid(s, f); }
template <class F>
void visit(SMRPSystem& s, F&& f) { visit_rigid(s, f); }
template <class F>
void visit(CMRPSystem& s, F&& f) { visit_rigid(s, f); }

template <class F>
void visit(CMPSystem& s, F&& f) {
    visit_pendulums(s, f);
    visit_tail(s, f);
}

template <class S>
struct Traits;
template <>
struct Traits<DPSystem> {
    static constexpr PageKind page = PageKind::DoublePendulum;
    static constexpr DvdtFunction lagrange = dp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = dp_dvdt_hamilton;
};
template <>
struct Traits<DRPSystem> {
    static constexpr PageKind page = PageKind::DoubleRigidPendulum;
    static constexpr DvdtFunction lagrange = drp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = drp_dvdt_hamilton;
};
template <>
struct Traits<SQRPSystem> {
    static constexpr PageKind page = PageKind::ParallelQuadruple;
    static constexpr DvdtFunction lagrange = parallel_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = parallel_dvdt_hamilton;
};
template <>
struct Traits<SMRPSystem> {
    static constexpr PageKind page = PageKind::ParallelMultiple;
    static constexpr DvdtFunction lagrange = parallel_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = parallel_dvdt_hamilton;
    static void set_number(SMRPSystem* s, int n) { smrp_set_number(s, n); }
    static void refresh(SMRPSystem*) {}
};
template <>
struct Traits<CMPSystem> {
    static constexpr PageKind page = PageKind::Chain;
    static constexpr DvdtFunction lagrange = cmp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = cmp_dvdt_hamilton;
    static void set_number(CMPSystem* s, int n) { cmp_set_number(s, n); }
    static void refresh(CMPSystem* s) { cmp_update_tail_mass(s); }
};
template <>
struct Traits<CMRPSystem> {
    static constexpr PageKind page = PageKind::RigidChain;
    static constexpr DvdtFunction lagrange = cmrp_dvdt_lagrange;
    static constexpr DvdtFunction hamilton = cmrp_dvdt_hamilton;
    static void set_number(CMRPSystem* s, int n) { cmrp_set_number(s, n); }
    static void refresh(CMRPSystem* s) {
        cmrp_update_tail_mass(s);
        cmrp_update_mass_diagonal(s);
    }
};

template <class S>
constexpr bool kChosenNumber =
    std::is_same_v<S, SMRPSystem> || std::is_same_v<S, CMPSystem> || std::is_same_v<S, CMRPSystem>;


template <class S>
Setup capture_record(const S& record, const PageSettings& settings) {
    S& s = const_cast<S&>(record);  // visit only reads here
    Setup setup;
    setup.page = Traits<S>::page;
    setup.form = s.dvdt == Traits<S>::lagrange ? Form::Lagrange : Form::Hamilton;
    setup.settings = settings;
    const int n = pendulums_of(s);
    setup.number = n;
    visit(s, [&](std::string_view name, auto&& field) {
        using T = std::decay_t<decltype(field)>;
        SetupField f{std::string(name), {}};
        if constexpr (std::is_same_v<T, double>)
            f.values = {field};
        else if constexpr (std::is_same_v<T, std::array<double*, 2>>)
            f.values = {*field[0], *field[1]};
        else
            f.values.assign(field, field + n);
        setup.fields.push_back(std::move(f));
    });
    setup.initial.assign(s.initial, s.initial + 2 * n);
    setup.state.assign(s.state, s.state + 2 * n);
    setup.t0 = s.t0;
    setup.count = s.count;
    return setup;
}

template <class S>
void apply_record(const Setup& setup, S& s) {
    if (setup.page != Traits<S>::page)
        throw std::invalid_argument("a setup of page " + std::string(page_key(setup.page)) + " applied to page " +
                                    std::string(page_key(Traits<S>::page)));
    validate_setup(setup);
    if constexpr (kChosenNumber<S>) Traits<S>::set_number(&s, setup.number);
    // From here on nothing fails.
    const int n = setup.number;
    std::size_t i = 0;
    visit(s, [&](std::string_view, auto&& field) {
        using T = std::decay_t<decltype(field)>;
        const std::vector<double>& v = setup.fields[i++].values;
        if constexpr (std::is_same_v<T, double>) {
            field = v[0];
        } else if constexpr (std::is_same_v<T, std::array<double*, 2>>) {
            *field[0] = v[0];
            *field[1] = v[1];
        } else {
            for (int k = 0; k < n; ++k) field[k] = v[static_cast<std::size_t>(k)];
        }
    });
    for (int k = 0; k < 2 * n; ++k) {
        s.initial[k] = setup.initial[static_cast<std::size_t>(k)];
        s.state[k] = setup.state[static_cast<std::size_t>(k)];
    }
    s.dvdt = setup.form == Form::Lagrange ? Traits<S>::lagrange : Traits<S>::hamilton;
    s.t0 = setup.t0;
    s.count = setup.count;
    if constexpr (kChosenNumber<S>) Traits<S>::refresh(&s);
}

// A record as the window has it after its construction: the number edit's
// commit where there is one, then Reset.
template <class S>
Setup default_of(int number) {
    S s;
    if constexpr (kChosenNumber<S>) Traits<S>::set_number(&s, number);
    const int n = pendulums_of(s);
    for (int k = 0; k < 2 * n; ++k) s.state[k] = s.initial[k];
    s.count = 0;
    s.t0 = 0.0;
    return capture_record(s, PageSettings{});
}

}  // namespace

Setup capture(const DPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }
Setup capture(const DRPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }
Setup capture(const SQRPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }
Setup capture(const SMRPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }
Setup capture(const CMPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }
Setup capture(const CMRPSystem& s, const PageSettings& settings) { return capture_record(s, settings); }

void apply(const Setup& setup, DPSystem& s) { apply_record(setup, s); }
void apply(const Setup& setup, DRPSystem& s) { apply_record(setup, s); }
void apply(const Setup& setup, SQRPSystem& s) { apply_record(setup, s); }
void apply(const Setup& setup, SMRPSystem& s) { apply_record(setup, s); }
void apply(const Setup& setup, CMPSystem& s) { apply_record(setup, s); }
void apply(const Setup& setup, CMRPSystem& s) { apply_record(setup, s); }

int default_number(PageKind page) {
    switch (page) {
    case PageKind::ParallelMultiple: return 10;
    case PageKind::Chain:
    case PageKind::RigidChain: return 6;
    default: return most_pendulums(page);
    }
}

Setup default_setup(PageKind page) {
    switch (page) {
    case PageKind::DoublePendulum: return default_of<DPSystem>(2);
    case PageKind::DoubleRigidPendulum: return default_of<DRPSystem>(2);
    case PageKind::ParallelQuadruple: return default_of<SQRPSystem>(4);
    case PageKind::ParallelMultiple: return default_of<SMRPSystem>(default_number(page));
    case PageKind::Chain: return default_of<CMPSystem>(default_number(page));
    case PageKind::RigidChain: return default_of<CMRPSystem>(default_number(page));
    }
    return default_of<DPSystem>(2);
}

}  // namespace files
