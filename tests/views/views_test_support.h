// SPDX-License-Identifier: GPL-3.0-or-later
// Samples made by hand for the views' tests, and a page that is only what
// the graph window asks of it.
#pragma once

#include "shell/sample.h"
#include "views/graph_source.h"
#include "views/history.h"

#include <QString>
#include <QStringList>

#include <vector>

// A sample of the given kind whose state is owned by the maker.
class SampleMaker {
public:
    explicit SampleMaker(int dimension, bool hamilton = false) : state_(static_cast<std::size_t>(dimension)), hamilton_(hamilton) {}

    // Every entry of the state holds value + its index.
    page::Sample make(page::Sample::Kind kind, double t, double value, double energy) {
        std::vector<double> state(state_.size());
        for (std::size_t i = 0; i < state.size(); ++i) state[i] = value + static_cast<double>(i);
        page::Sample s = make(kind, t, state, energy);
        s.integrator = "Runge-Kutta 4";
        return s;
    }
    // A sample with the given state; its system's rest energy is 0 (the
    // drift of an energy E from E0 is then (E - E0) / E0).
    page::Sample make(page::Sample::Kind kind, double t, const std::vector<double>& state, double energy) {
        state_ = state;
        page::Sample s;
        s.kind = kind;
        s.t = t;
        s.state = state_;
        s.hamilton = hamilton_;
        s.energy = energy;
        s.rest_energy = 0.0;
        return s;
    }

private:
    std::vector<double> state_;
    bool hamilton_;
};

// A page as the graph window sees it; the test sets its fields.
class FakeSource : public views::GraphSource {
public:
    explicit FakeSource(std::size_t capacity = views::History::kDefaultCapacity) : samples(capacity) {}
    QString title = QStringLiteral("Double Pendulum");
    int count = 2;
    bool selector = false;
    double x = 0.0;
    double y = 0.0;
    std::vector<double> torque = {0.5, 0.5};
    views::History samples;
    mutable QStringList errors;

    QString page_title() const override { return title; }
    int pendulums() const override { return count; }
    bool has_selector() const override { return selector; }
    double x_frequency() const override { return x; }
    double y_frequency() const override { return y; }
    double torque_frequency(int pendulum) const override {
        return pendulum >= 0 && pendulum < static_cast<int>(torque.size()) ? torque[static_cast<std::size_t>(pendulum)]
                                                                          : 0.0;
    }
    views::History& history() override { return samples; }
    void report_error(const QString& message) const override { errors << message; }
};
