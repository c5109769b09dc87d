// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/conversions.h"

#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

QString decimal_point() { return QLocale().decimalPoint(); }

[[noreturn]] void not_real(const QString& text) {
    throw ConversionError(msg::Message(msg::Id::NotAReal, {text.toStdString()}));
}

[[noreturn]] void not_integer(const QString& text) {
    throw ConversionError(msg::Message(msg::Id::NotAnInteger, {text.toStdString()}));
}

// strtod in the "C" locale, whatever the process locale is.
double c_strtod(const char* s, char** end) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(s, end, c_locale);
}

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimmed_blanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

double text_to_real(const QString& text) {
    const QString number = trimmed_blanks(text);
    const QString point = QRegularExpression::escape(decimal_point());
    static thread_local QString pattern_point;
    static thread_local QRegularExpression pattern;
    if (pattern_point != point) {
        pattern_point = point;
        pattern = QRegularExpression(QStringLiteral("^[+-]?([0-9]+(%1[0-9]*)?|%1[0-9]+)([eE][+-]?[0-9]+)?\\z")
                                         .arg(point));
    }
    if (!pattern.match(number).hasMatch()) not_real(text);

    QString c_number = number;
    c_number.replace(decimal_point(), QStringLiteral("."));
    const QByteArray bytes = c_number.toLatin1();
    char* end = nullptr;
    errno = 0;
    const double value = c_strtod(bytes.constData(), &end);
    // Overflow is out of range; a result that underflows toward zero is the
    // nearest double and is accepted.
    if (end != bytes.constData() + bytes.size() || std::isinf(value)) not_real(text);
    return value;
}

int text_to_integer(const QString& text) {
    // \z, not $: $ also matches before a final newline, which toInt ignores.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+\\z"));
    const QString number = trimmed_blanks(text);
    if (!pattern.match(number).hasMatch()) not_integer(text);
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    if (!ok) not_integer(text);
    return value;
}

QString real_to_text(double value) {
    // The doubles from 1.797693134862315E308 up to the largest one round to
    // 15 digits as 1.79769313486232E308, beyond the range of a double, which
    // would not read back. They are written as 1.79769313486231E308, the
    // 15-digit number just below them (within 3.2e-15 of the largest double).
    constexpr double largest_shown = 1.79769313486231e308;
    if (std::isfinite(value) && std::abs(value) > largest_shown) value = std::copysign(largest_shown, value);
    // Qt's own formatting, independent of the process's C locale.
    QString text = QString::number(value, 'G', 15);
    // It writes the exponent as E+20 or E-05; show it as E20 and E-5.
    const qsizetype e = text.indexOf(u'E');
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        if (exponent.startsWith(u'+') || negative) exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0')) exponent.remove(0, 1);
        text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    text.replace(u'.', decimal_point());
    return text;
}

QString integer_to_text(int value) { return QString::number(value); }
