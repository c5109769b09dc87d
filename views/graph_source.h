// SPDX-License-Identifier: GPL-3.0-or-later
// What the graph window needs of the page it shows: its name, its pendulums,
// the frequencies of its drives, its sample history, its twin's divergence,
// and where an error of the window's own (a picture that cannot be saved) is
// reported.
#pragma once

#include "models/modes.h"
#include "views/divergence.h"
#include "views/history.h"

#include <QString>

#include <cstdint>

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

    // The normal modes of the page's system about its stable rest, as its
    // parameters stand now: ModesError when it has no stable rest or more
    // pendulums than they are found for (std::bad_alloc, FloatingPointError
    // likewise). No modes by default.
    virtual NormalModes modes() const { return {}; }
    // Moves whenever the page's parameters may have changed (a restart, a
    // commit, an opened setup), not at a drag: the modes are stale then.
    virtual std::uint64_t parameter_changes() const { return 0; }
    // The page step, and whether the fixed-step Runge-Kutta method takes it.
    virtual double step() const { return 0.0; }
    virtual bool fixed_step() const { return false; }
    // Starts the page in mode k (from 0) at the amplitude (radians): its
    // initial state becomes the rest plus the amplitude times the mode's
    // shape with every rate zero, and it restarts from it as Reset does.
    // Errors as the page's own (shown by the caller).
    virtual void start_in_mode(int, double) {}
};

}  // namespace views
