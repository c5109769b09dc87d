// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the setup reader. Every input is read as a setup
// file's text. The reader may refuse it only with a SetupError; a text it
// takes must
//   - be JSON that Qt's reader takes too, with the same keys and, key by key,
//     the same numbers (our reader is the stricter one);
//   - write back (setup_to_json) to a text that reads to the same setup, bit
//     for bit, and writes the same text again;
//   - apply to a record of its page, which captures back to the same setup.
// A broken rule prints what differs and aborts, which libFuzzer reports with
// the input that caused it.
#include "files/json.h"
#include "files/records.h"
#include "files/setup.h"
#include "messages/messages.h"
#include "runner/simulation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* rule, std::string_view text, const std::string& detail = {}) {
    std::fprintf(stderr, "setup reader fault: %s\n  text: %.*s\n", rule, static_cast<int>(text.size()), text.data());
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same(const files::Setup& a, const files::Setup& b) {
    if (a.system != b.system || a.form != b.form || a.number != b.number || a.count != b.count ||
        a.settings.integrator != b.settings.integrator || a.settings.wait != b.settings.wait ||
        !same_bits(a.settings.tolerance, b.settings.tolerance) || !same_bits(a.settings.scale, b.settings.scale) ||
        !same_bits(a.t0, b.t0) || !same_bits(a.initial, b.initial) || !same_bits(a.state, b.state) ||
        a.fields.size() != b.fields.size())
        return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].name != b.fields[i].name || !same_bits(a.fields[i].values, b.fields[i].values)) return false;
    return true;
}

// Qt's reader on the same text: every member there, numbers equal (Qt's
// reader keeps no negative zero, and == takes -0 for 0).
void check_against_qt(std::string_view text) {
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail("Qt's reader refuses a text ours takes", text, error.errorString().toStdString());
    const QJsonObject object = doc.object();
    const files::json::Members members = files::json::parse_object(text);
    if (static_cast<qsizetype>(members.size()) != object.size()) fail("Qt's reader sees other keys", text);
    for (const auto& [key, value] : members) {
        const QJsonValue q = object.value(QString::fromStdString(key));
        if (q.isUndefined()) fail("Qt's reader lacks a key", text, key);
        if (value.kind == files::json::Kind::Number && q.toDouble() != value.number)
            fail("Qt's reader reads another number", text, key);
        if (value.kind == files::json::Kind::String && q.toString().toStdString() != value.string)
            fail("Qt's reader reads another string", text, key);
        if (value.kind == files::json::Kind::Numbers) {
            const QJsonArray a = q.toArray();
            if (a.size() != static_cast<qsizetype>(value.numbers.size())) fail("Qt's reader reads another array", text, key);
            for (qsizetype i = 0; i < a.size(); ++i)
                if (a.at(i).toDouble() != value.numbers[static_cast<std::size_t>(i)])
                    fail("Qt's reader reads another number in an array", text, key);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    files::Setup setup;
    try {
        setup = files::setup_from_json(text, "fuzz.json");
    } catch (const files::SetupError& e) {
        static const std::string named = msg::render(msg::Message(msg::Id::CannotOpen, {"fuzz.json"})) + ": ";
        if (std::string_view(e.what()).rfind(named, 0) != 0)
            fail("a refusal that does not name the file", text, e.what());
        return 0;
    }
    check_against_qt(text);

    const std::string written = files::setup_to_json(setup);
    files::Setup again;
    try {
        again = files::setup_from_json(written, "again.json");
    } catch (const files::SetupError& e) {
        fail("the reader refuses what the writer wrote", text, std::string(e.what()) + "\n  written: " + written);
    }
    if (!same(setup, again)) fail("written and read again, the setup differs", text, written);
    if (files::setup_to_json(again) != written) fail("the text written twice differs", text, written);

    try {
        const runner::Simulation simulation(setup);
        if (!same(simulation.capture(setup.settings), setup)) fail("applied and captured, the setup differs", text);
    } catch (const std::bad_alloc&) {
        // A number of pendulums the heap refuses is no fault of the reader.
    }
    return 0;
}
