// SPDX-License-Identifier: GPL-3.0-or-later
// The momenta of every system: the Hamilton form's own recovery of the rates
// from them gives the rates back, and its energy is the Lagrange form's, with
// random parameters, a shaken pivot, both solutions of the chains and
// numbers of pendulums on both sides of their dense limit.
#include "numeric/fp_error.h"
#include "simulation/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* key;
    int pendulums;  // 0: the system's fixed number
};

class Momenta : public ::testing::TestWithParam<Case> {};

TEST_P(Momenta, AreWhatTheHamiltonFormRecoversTheRatesFrom) {
    const Case c = GetParam();
    const sim::System& system = *sim::find_system(c.key);
    sim::Record record(system);
    if (c.pendulums > 0) system.set_number(record.record(), c.pendulums);
    const int n = record.pendulums();
    std::mt19937_64 random(20261225 + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> positive(0.5, 1.5), angle(-3.0, 3.0), rate(-2.0, 2.0);
    for (const sim::Field& f : system.fields) {
        const int entries = f.per_pendulum ? n : 1;
        for (int k = 0; k < entries; ++k) {
            const std::string_view name = f.name;
            const double v = name == "angle" ? angle(random) : name.ends_with("offset") ? 0.0 : positive(random);
            f.set(record.record(), k, v);
        }
    }
    system.refresh(record.record());

    for (int trial = 0; trial < 5; ++trial) {
        const double t = positive(random) * trial;
        std::vector<double> lagrange(static_cast<std::size_t>(2 * n)), hamilton(lagrange.size());
        for (int i = 0; i < n; ++i) {
            lagrange[static_cast<std::size_t>(i)] = angle(random);
            lagrange[static_cast<std::size_t>(n + i)] = rate(random);
        }
        record.set_form(sim::Form::Hamilton);
        clear_fp_errors();
        record.state_of(t, lagrange.data(), lagrange.data() + n, hamilton.data());

        std::vector<double> dydt(lagrange.size());
        system.hamilton(record.model(), t, hamilton.data(), dydt.data());
        for (int i = 0; i < n; ++i) {
            const double w = lagrange[static_cast<std::size_t>(n + i)];
            EXPECT_NEAR(dydt[static_cast<std::size_t>(i)], w, 1e-11 * (1.0 + std::fabs(w))) << i;
        }
        const double e = system.energy_lagrange(record.model(), t, lagrange.data());
        EXPECT_NEAR(system.energy_hamilton(record.model(), t, hamilton.data()), e, 1e-11 * (1.0 + std::fabs(e)));

        // In the Lagrange form the state is the rates themselves.
        record.set_form(sim::Form::Lagrange);
        std::vector<double> same(lagrange.size());
        record.state_of(t, lagrange.data(), lagrange.data() + n, same.data());
        EXPECT_EQ(same, lagrange);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySystem, Momenta,
                         ::testing::Values(Case{"dp", 0}, Case{"drp", 0}, Case{"sqrp", 0}, Case{"smrp", 1},
                                           Case{"smrp", 7}, Case{"smrp", 600}, Case{"cmp", 1}, Case{"cmp", 4},
                                           Case{"cmp", 40}, Case{"cmrp", 1}, Case{"cmrp", 5}, Case{"cmrp", 40}),
                         [](const auto& info) {
                             return std::string(info.param.key) + "_" + std::to_string(info.param.pendulums);
                         });

}  // namespace
