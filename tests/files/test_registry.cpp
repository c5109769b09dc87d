// SPDX-License-Identifier: GPL-3.0-or-later
// The registry over every system: its default setup goes to a file and back
// bit for bit, both forms give the same energy at the default state (all
// rates and momenta zero), every field reads back what was set, and the
// bound on the number of pendulums is the files' bound.
#include "files/files_test_support.h"

#include "files/records.h"
#include "files/setup.h"
#include "simulation/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

class EverySystem : public ::testing::TestWithParam<std::size_t> {
protected:
    const sim::System& system() const { return sim::systems()[GetParam()]; }
};

TEST_P(EverySystem, DefaultSetupRoundTrips) {
    const files::Setup setup = files::default_setup(system());
    EXPECT_EQ(setup.number, system().default_pendulums);
    EXPECT_EQ(setup.system, &system());
    const std::string text = files::setup_to_json(setup);
    const files::Setup back = files::setup_from_json(text, "default");
    EXPECT_EQ(files::setup_to_json(back), text);
    EXPECT_EQ(sim::find_system(system().key), &system());

    // A record made by the registry is the record the default setup holds.
    sim::Record record(system());
    sim::Record other(system());
    files::apply(back, other);
    EXPECT_EQ(files::setup_to_json(files::capture(record, {})), files::setup_to_json(files::capture(other, {})));
}

TEST_P(EverySystem, BothFormsHaveOneEnergyAtRest) {
    sim::Record record(system());
    const sim::Parts p = record.parts();
    const double t = record.time();
    const double lagrange = system().energy_lagrange(record.model(), t, p.state);
    const double hamilton = system().energy_hamilton(record.model(), t, p.state);
    EXPECT_TRUE(std::isfinite(lagrange));
    EXPECT_NEAR(hamilton, lagrange, 1e-12 * (1.0 + std::fabs(lagrange)));
    record.set_form(sim::Form::Hamilton);
    EXPECT_EQ(record.energy(t, p.state), hamilton);
}

TEST_P(EverySystem, EveryFieldReadsBackWhatWasSet) {
    sim::Record record(system());
    std::set<std::string_view> names;
    const int n = record.pendulums();
    double value = 0.25;
    for (const sim::Field& f : system().fields) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        const int entries = f.per_pendulum ? n : 1;
        for (int k = 0; k < entries; ++k, value += 0.125) {
            f.set(record.record(), k, value);
            EXPECT_EQ(f.get(record.record(), k), value) << f.name << " " << k;
        }
    }
}

TEST_P(EverySystem, TheNumberOfPendulumsIsBounded) {
    files::Setup setup = files::default_setup(system());
    if (!system().chosen_number) {
        EXPECT_EQ(system().most_pendulums, system().default_pendulums);
        setup.number = system().most_pendulums + 1;
        EXPECT_THROW(files::validate_setup(setup), files::SetupError);
        return;
    }
    sim::Record record(system());
    system().set_number(record.record(), system().most_pendulums);
    EXPECT_EQ(record.pendulums(), system().most_pendulums);
    files::Setup most = files::capture(record, {});
    EXPECT_NO_THROW(files::validate_setup(most));
    most.number = system().most_pendulums + 1;
    try {
        files::validate_setup(most);
        ADD_FAILURE() << "a number past the bound was taken";
    } catch (const files::SetupError& e) {
        EXPECT_EQ(e.key(), "number");
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, EverySystem, ::testing::Range<std::size_t>(0, sim::systems().size()),
                         [](const auto& info) { return std::string(sim::systems()[info.param].key); });

}  // namespace
