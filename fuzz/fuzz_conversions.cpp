// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the edits' text conversions. Every input, read as
// UTF-8, goes to text_to_real and to text_to_integer. Neither may fail in any
// way other than a ConversionError, and a text that one of them accepts must
//   - have the form that the conversion documents: optional blanks (space or
//     tab) around an optional sign and decimal digits, for a real with an
//     optional fraction and exponent;
//   - for an integer, have the value of its digits, and read back exactly
//     through integer_to_text;
//   - for a real, read back through real_to_text and text_to_real to within
//     1e-14 of its value, relative (15 significant digits).
// A broken rule prints the text and aborts, which libFuzzer reports with the
// input that caused it.
//
// The separator is the C locale's '.': the conversions take the decimal
// separator from the default QLocale and parse and format the digits
// independently of the process's C locale, so the locale changes nothing but
// that one character.
#include "shell/conversions.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* rule, const QString& text, const QString& detail = QString()) {
    std::fprintf(stderr, "conversion fault: %s\n  text: \"%s\" (%s)\n", rule,
                 text.toUtf8().constData(), text.toUtf8().toPercentEncoding().constData());
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }
bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// The text without its leading and trailing blanks.
QString strip_blanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Moves i past the decimal digits there; returns how many it passed.
qsizetype scan_digits(const QString& s, qsizetype& i) {
    const qsizetype start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
}

// Moves i past a sign there, if any.
void scan_sign(const QString& s, qsizetype& i) {
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], nothing else.
bool has_real_form(const QString& s) {
    qsizetype i = 0;
    scan_sign(s, i);
    qsizetype digits = scan_digits(s, i);
    if (i < s.size() && s[i] == u'.') {
        ++i;
        digits += scan_digits(s, i);
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        scan_sign(s, i);
        if (scan_digits(s, i) == 0) return false;
    }
    return i == s.size();
}

// [+-] digits, nothing else.
bool has_integer_form(const QString& s) {
    qsizetype i = 0;
    scan_sign(s, i);
    return scan_digits(s, i) > 0 && i == s.size();
}

// The value of [+-] digits, or false when it lies outside the range of an int.
bool integer_value(const QString& s, long long& value) {
    qsizetype i = 0;
    const bool negative = s[0] == u'-';
    if (s[0] == u'+' || negative) ++i;
    long long magnitude = 0;
    for (; i < s.size(); ++i) {
        magnitude = magnitude * 10 + (s[i].unicode() - u'0');
        if (magnitude > 2147483648LL) return false;
    }
    value = negative ? -magnitude : magnitude;
    return value >= -2147483648LL && value <= 2147483647LL;
}

void check_real(const QString& text) {
    double value = 0.0;
    try {
        value = text_to_real(text);
    } catch (const ConversionError&) {
        return;
    }
    if (!has_real_form(strip_blanks(text))) fail("text_to_real accepted a text that is not a number", text);
    if (!std::isfinite(value)) fail("text_to_real returned a value that is not finite", text);

    const QString shown = real_to_text(value);
    double back = 0.0;
    try {
        back = text_to_real(shown);
    } catch (const ConversionError&) {
        fail("text_to_real rejects what real_to_text wrote", text, QStringLiteral("written: %1").arg(shown));
    }
    if (!(std::abs(back - value) <= 1e-14 * std::abs(value))) {
        fail("real_to_text does not read back to the value", text,
             QStringLiteral("value %1, written %2, read back %3")
                 .arg(value, 0, 'g', 17)
                 .arg(shown)
                 .arg(back, 0, 'g', 17));
    }
}

void check_integer(const QString& text) {
    const QString number = strip_blanks(text);
    long long expected = 0;
    const bool in_range = has_integer_form(number) && integer_value(number, expected);
    int value = 0;
    try {
        value = text_to_integer(text);
    } catch (const ConversionError&) {
        if (in_range) fail("text_to_integer rejected an integer in range", text);
        return;
    }
    if (!has_integer_form(number)) fail("text_to_integer accepted a text that is not an integer", text);
    if (!in_range) fail("text_to_integer accepted an integer out of range", text);
    if (value != expected) {
        fail("text_to_integer returned another value", text, QStringLiteral("got %1").arg(value));
    }

    const QString shown = integer_to_text(value);
    int back = 0;
    try {
        back = text_to_integer(shown);
    } catch (const ConversionError&) {
        fail("text_to_integer rejects what integer_to_text wrote", text, QStringLiteral("written: %1").arg(shown));
    }
    if (back != value) {
        fail("integer_to_text does not read back to the value", text,
             QStringLiteral("value %1, written %2, read back %3").arg(value).arg(shown).arg(back));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLocale::setDefault(QLocale::c());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check_real(text);
    check_integer(text);
    return 0;
}
