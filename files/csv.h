// SPDX-License-Identifier: GPL-3.0-or-later
// A run as CSV: a header line, then one line per sample,
//   t,theta_1,...,theta_N,omega_1,...,omega_N,energy      (Lagrange form)
//   t,theta_1,...,theta_N,p_1,...,p_N,energy              (Hamilton form)
// angles in radians, every number in its shortest round-trip form with '.'
// as the decimal point whatever the locale, lines ended by CR LF (RFC 4180).
// A value that is not finite (an energy that could not be computed is NaN)
// is written as an empty field. A run with its twin (ondivar-run
// --lyapunov) has two columns more after energy: distance, the twin's
// distance to the state, and lambda, the running estimate of the largest
// Lyapunov exponent (simulation/twin.h).
#pragma once

#include "files/setup.h"
#include "messages/messages.h"
#include "models/modes.h"

#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

class QIODevice;
class QString;

namespace files {

// A CSV that could not be written: msg::Id::CannotWrite (or what the writer
// was given for its device), then the device's own words.
class CsvError : public msg::Error {
public:
    using msg::Error::Error;
};

// The header line, CR LF included; with the twin's two columns when twin.
std::string csv_header(int number, Form form, bool twin = false);

// One sample's line, CR LF included: t, the 2N entries of state, energy,
// then the entries of more (the twin's distance and lambda).
void append_csv_row(std::string& out, double t, const double* state, int number, double energy,
                    std::span<const double> more = {});

// Lines to an open device, gathered and written in large pieces. The header
// is written at construction. `unwritable` is the message of a write the
// device refuses, before the device's reason (msg::Id::CannotWrite with the
// file's name).
class CsvWriter {
public:
    CsvWriter(QIODevice& device, msg::Message unwritable, int number, Form form, bool twin = false);
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Throws CsvError when the device refuses. With the twin's columns,
    // more holds distance and lambda.
    void row(double t, const double* state, double energy, std::span<const double> more = {});
    // Writes what is gathered; throws CsvError when the device refuses.
    void flush();

private:
    QIODevice& device_;
    msg::Message unwritable_;
    int number_;
    std::string buffer_;
};

// The normal modes as CSV: the header "k,omega,frequency,period,shape_1,
// ...,shape_N", then one row per mode in ascending frequency, k from 1,
// omega in rad/s, the frequency omega / 2 pi in Hz, the period 2 pi / omega,
// and the mode's shape over the N angles; shortest round-trip numbers, CR
// LF. Written to an open device in large pieces, each shape computed as its
// row is written (so memory stays O(N) at any number of pendulums); throws
// CsvError, `unwritable` and the device's reason, when the device refuses.
void write_modes_csv(QIODevice& device, const msg::Message& unwritable, const NormalModes& modes);

struct CsvSample {
    double t;
    const double* state;  // 2N doubles
    double energy;        // NaN: not known
};

// The header, then sample(0) .. sample(count - 1), to an open device, the
// lines gathered and written in large pieces. going(i) is asked before row
// i every 4096 rows (and before the first): false stops the writing, and
// the call returns false. Throws CsvError (`unwritable` and the device's
// reason) when the device refuses.
bool write_csv_rows(QIODevice& device, const msg::Message& unwritable, int number, Form form, std::size_t count,
                    const std::function<CsvSample(std::size_t)>& sample,
                    const std::function<bool(std::size_t)>& going = {});

// The whole file at path: the header, then sample(0) .. sample(count - 1).
// Written through a temporary file renamed into place (QSaveFile), so a
// failure (an unwritable folder, a full disk) leaves no half file and an old
// file at path whole; it throws CsvError.
void write_csv_file(const QString& path, int number, Form form, std::size_t count,
                    const std::function<CsvSample(std::size_t)>& sample);

}  // namespace files
