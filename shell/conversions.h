// SPDX-License-Identifier: GPL-3.0-or-later
// The four text conversions of the edits, and the error a failed one throws.
#pragma once

#include "messages/messages.h"

#include <QString>

// A text that is not a number. what() is the message shown in the error box,
// UTF-8 encoded.
class ConversionError : public msg::Error {
public:
    using msg::Error::Error;
};

// A decimal number with optional sign, fraction (the user's locale's decimal
// separator) and exponent, with optional blanks before and after. Anything
// else, or a value beyond the range of a double, throws ConversionError
// msg::Id::NotAReal with the text.
double text_to_real(const QString& text);

// A decimal integer with optional sign and optional blanks before and after,
// in the range of a 32-bit int. Anything else throws ConversionError
// msg::Id::NotAnInteger with the text.
int text_to_integer(const QString& text);

// General format with up to 15 significant digits and no trailing zeros
// (1, 0.5, 9.80665, 0.0833333333333333, 1E20, 1E-5), with the locale's
// decimal separator. The result reads back through text_to_real.
QString real_to_text(double value);

// Decimal.
QString integer_to_text(int value);
