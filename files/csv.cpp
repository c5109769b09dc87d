// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of a run (see csv.h).
#include "files/csv.h"

#include "files/json.h"

#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <cmath>

namespace files {

namespace {

// Turns samples and normal modes into text gathered in a string, then handed to a QIODevice in
// pieces of about 1 MiB. The size is tested only after a whole row is appended, so a piece ends at
// a line's end and may pass the mark by part of a row. write_csv_file opens the file and calls
// write_csv_rows, which feeds a CsvWriter, which builds its lines with append_csv_row. The last
// piece goes out only through an explicit flush, and the file takes its name only at commit.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

// A value that is not finite adds nothing, since append_number would spell it as inf or nan; the
// caller's commas still keep the columns aligned.
void append_field(std::string& out, double v) {
    if (std::isfinite(v)) json::append_number(out, v);
}

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

std::string csv_header(int number, Form form, bool twin) {
    std::string out = "t";
    for (int k = 1; k <= number; ++k) out += ",theta_" + std::to_string(k);
    const char* rate = form == Form::Lagrange ? ",omega_" : ",p_";
    for (int k = 1; k <= number; ++k) out += rate + std::to_string(k);
    out += twin ? ",energy,distance,lambda\r\n" : ",energy\r\n";
    return out;
}

// With number 2 and no more, a row has six fields: t, four of state, energy. The length of more
// has to match the twin flag given to csv_header, as nothing here compares them.
void append_csv_row(std::string& out, double t, const double* state, int number, double energy,
                    std::span<const double> more) {
    append_field(out, t);
    for (int i = 0; i < 2 * number; ++i) {
        out += ',';
        append_field(out, state[i]);
    }
    out += ',';
    append_field(out, energy);
    for (double v : more) {
        out += ',';
        append_field(out, v);
    }
    out += "\r\n";
}

void write_modes_csv(QIODevice& device, const msg::Message& unwritable, const NormalModes& modes) {
    constexpr double kTwoPi = 6.283185307179586;
    const int n = modes.size();
    std::string buffer = "k,omega,frequency,period";
    for (int i = 1; i <= n; ++i) buffer += ",shape_" + std::to_string(i);
    buffer += "\r\n";
    auto flush = [&] {
        const auto size = static_cast<qint64>(buffer.size());
        if (device.write(buffer.data(), size) != size)
            throw CsvError(msg::Message(unwritable).then(utf8(device.errorString())));
        buffer.clear();
    };
    for (int k = 0; k < n; ++k) {
        const double omega = modes.frequencies()[static_cast<std::size_t>(k)];
        buffer += std::to_string(k + 1);
        // An omega of 0 makes the period infinite, which append_field leaves empty.
        for (double v : {omega, omega / kTwoPi, kTwoPi / omega}) {
            buffer += ',';
            append_field(buffer, v);
        }
        for (double v : modes.shape(k)) {
            buffer += ',';
            append_field(buffer, v);
        }
        buffer += "\r\n";
        if (buffer.size() >= kFlushBytes) flush();
    }
    flush();
}

// The header only starts the buffer here; it reaches the device with the first flush.
CsvWriter::CsvWriter(QIODevice& device, msg::Message unwritable, int number, Form form, bool twin)
    : device_(device), unwritable_(std::move(unwritable)), number_(number), buffer_(csv_header(number, form, twin)) {
    buffer_.reserve(kFlushBytes + 4096);
}

void CsvWriter::row(double t, const double* state, double energy, std::span<const double> more) {
    append_csv_row(buffer_, t, state, number_, energy, more);
    if (buffer_.size() >= kFlushBytes) flush();
}

void CsvWriter::flush() {
    const auto size = static_cast<qint64>(buffer_.size());
    if (size > 0 && device_.write(buffer_.data(), size) != size)
        throw CsvError(msg::Message(unwritable_).then(utf8(device_.errorString())));
    buffer_.clear();
}

bool write_csv_rows(QIODevice& device, const msg::Message& unwritable, int number, Form form, std::size_t count,
                    const std::function<CsvSample(std::size_t)>& sample, const std::function<bool(std::size_t)>& going) {
    constexpr std::size_t kAsk = 4096;
    CsvWriter writer(device, unwritable, number, form);
    for (std::size_t i = 0; i < count; ++i) {
        // Stopping here skips the final flush: pieces already written stay on the device, gathered
        // rows are dropped.
        if (going && i % kAsk == 0 && !going(i)) return false;
        const CsvSample s = sample(i);
        writer.row(s.t, s.state, s.energy);
    }
    writer.flush();
    return true;
}

void write_csv_file(const QString& path, int number, Form form, std::size_t count,
                    const std::function<CsvSample(std::size_t)>& sample) {
    const msg::Message unwritable(msg::Id::CannotWrite, {utf8(path)});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw CsvError(msg::Message(unwritable).then(utf8(file.errorString())));
    // Without going the call cannot return false, so its result is not looked at. An exception
    // from it leaves before commit, and QSaveFile then discards the temporary file.
    write_csv_rows(file, unwritable, number, form, count, sample);
    if (!file.commit()) throw CsvError(msg::Message(unwritable).then(utf8(file.errorString())));
}

}  // namespace files
