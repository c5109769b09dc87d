// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON of the setup files, read and written by our own code.
//
// Qt's reader keeps an integral number as an integer, so -0.0 comes back as
// 0 and a state that passed through -0.0 would not reopen bit for bit; it
// also keeps the last of two equal keys without a word. The reader here
// keeps every number as the double nearest to its text (std::from_chars),
// refuses a key that is given twice and follows RFC 8259 to the letter: no
// comments, no leading '+' or '.', no NaN, UTF-8 only; a byte order mark is
// passed over at the very start (the RFC lets a reader ignore it) and
// refused anywhere else. The writer never writes one, and prints every
// double in its shortest round-trip form (std::to_chars), which reads back
// to the same bits.
//
// Only the shape a setup file has is kept: one object whose values are
// strings, numbers or arrays of numbers. Anything else (true, false, null, a
// nested object, an array holding a non-number) is read for its syntax and
// kept as its kind only, so that the caller can name the key whose value has
// the wrong type.
#pragma once

#include "messages/messages.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace files::json {

enum class Kind { String, Number, Numbers, Array, Object, Boolean, Null };

struct Value {
    Kind kind = Kind::Null;
    std::string string;  // Kind::String, UTF-8
    // Kind::Number: the nearest double, or NaN when the text is beyond the
    // range of a double (in_range false).
    double number = 0.0;
    bool in_range = true;
    // Kind::Numbers: every entry a number (NaN where out of range, and
    // first_out_of_range the first such index, or npos). Kind::Array: an
    // array with at least one entry that is not a number; first_not_number is
    // its index.
    std::vector<double> numbers;
    std::size_t first_out_of_range = npos;
    std::size_t first_not_number = npos;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// The top-level object, its members in the order of the text.
using Members = std::vector<std::pair<std::string, Value>>;

// What is wrong with the text (its message, msg::Id::DocumentEmpty ...)
// and where: the line and column (from 1, in bytes) of the first byte that
// does not fit.
class SyntaxError : public msg::Error {
public:
    SyntaxError(msg::Message what, std::size_t line, std::size_t column, std::string key = {})
        : msg::Error(std::move(what)), line(line), column(column), key(std::move(key)) {}
    std::size_t line;
    std::size_t column;
    std::string key;  // the key given twice, else empty
};

// Reads a text holding one JSON object, after a UTF-8 byte order mark if the
// text starts with one (line and column count from after it). Throws
// SyntaxError for a text that is not JSON, is not an object at the top,
// nests deeper than 64 levels, or gives a key of the top-level object twice
// (the message names it).
Members parse_object(std::string_view text);

// The shortest text that reads back to v (std::to_chars), '.' as the
// decimal point whatever the locale. v must be finite.
void append_number(std::string& out, double v);
std::string number_text(double v);

// s as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view s);

}  // namespace files::json
