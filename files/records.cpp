// SPDX-License-Identifier: GPL-3.0-or-later
// Setups to and from the records, through the fields of the registry.
#include "files/records.h"

#include <stdexcept>
#include <string>

namespace files {

// Each parameter is read through field.get, so one loop serves every system. With 3 pendulums a
// per-pendulum field yields 3 values, any other field 1, and the initial and current state 6
// numbers each. Nothing is checked here; setup_to_json and apply do that.
Setup capture(sim::RecordView r, const PageSettings& settings) {
    const sim::System& system = r.system();
    void* record = r.record();
    Setup setup;
    setup.system = &system;
    setup.form = r.form();
    setup.settings = settings;
    const int n = r.pendulums();
    setup.number = n;
    setup.fields.reserve(system.fields.size());
    for (const sim::Field& field : system.fields) {
        SetupField f{std::string(field.name), {}};
        const int entries = field.per_pendulum ? n : 1;
        f.values.resize(static_cast<std::size_t>(entries));
        for (int k = 0; k < entries; ++k) f.values[static_cast<std::size_t>(k)] = field.get(record, k);
        setup.fields.push_back(std::move(f));
    }
    const sim::Parts p = r.parts();
    setup.initial.assign(p.initial, p.initial + 2 * n);
    setup.state.assign(p.state, p.state + 2 * n);
    setup.t0 = *p.t0;
    setup.count = *p.count;
    return setup;
}

void apply(const Setup& setup, sim::RecordView r) {
    const sim::System& system = r.system();
    // Systems are told apart by address, not by key. This comes first because the field list used
    // below is only meaningful for the record's own system.
    if (setup.system != &system)
        throw std::invalid_argument("a setup of page " + std::string(setup.system->key) + " applied to page " +
                                    std::string(system.key));
    validate_setup(setup);
    void* record = r.record();
    // Comes before r.parts() and the setters: it may allocate, so pointers taken earlier could be
    // stale, and entries up to n - 1 must exist.
    if (system.chosen_number) system.set_number(record, setup.number);
    // From here on nothing fails.
    const int n = setup.number;
    for (std::size_t i = 0; i < system.fields.size(); ++i) {
        const sim::Field& field = system.fields[i];
        // Paired by index alone, since validate_setup has established the same names in the same
        // order with n or 1 values.
        const std::vector<double>& v = setup.fields[i].values;
        const int entries = field.per_pendulum ? n : 1;
        for (int k = 0; k < entries; ++k) field.set(record, k, v[static_cast<std::size_t>(k)]);
    }
    const sim::Parts p = r.parts();
    for (int k = 0; k < 2 * n; ++k) {
        p.initial[k] = setup.initial[static_cast<std::size_t>(k)];
        p.state[k] = setup.state[static_cast<std::size_t>(k)];
    }
    r.set_form(setup.form);
    *p.t0 = setup.t0;
    *p.count = setup.count;
    // Last, because the caches must follow from the values just written.
    system.refresh(record);
}

Setup default_setup(const sim::System& system) {
    const sim::Record record(system);
    return capture(record, PageSettings{});
}

}  // namespace files
