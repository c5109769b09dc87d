// SPDX-License-Identifier: GPL-3.0-or-later
// What the graph window needs of the page it shows: its name, its pendulums,
// the frequencies of its drives, its sample history, its twin's divergence,
// and where an error of the window's own (a picture that cannot be saved) is
// reported.
#pragma once

#include "views/divergence.h"
#include "views/history.h"

#include <QString>

namespace views {

class GraphSource {
public:
    virtual ~GraphSource() = default;
    // The page's name as its tab shows it ("Double Pendulum").
    virtual QString page_title() const = 0;
    // The number of pendulums N; the history's states have 2N entries.
    virtual int pendulums() const = 0;
    // Whether the page has a pendulum selector (the parallel and chain
    // pages).
    virtual bool has_selector() const = 0;
    // The drives' frequencies in Hz, as the page's record holds them now
    // (pendulum counted from 0).
    virtual double x_frequency() const = 0;
    virtual double y_frequency() const = 0;
    virtual double torque_frequency(int pendulum) const = 0;
    // The page's history; the window sets its strobe frequency.
    virtual History& history() = 0;
    // Shows message as the page's error box would.
    virtual void report_error(const QString& message) const = 0;
    // The twin's divergence since its last start, or null while the page
    // shows no twin.
    virtual const Divergence* divergence() const { return nullptr; }
};

}  // namespace views
