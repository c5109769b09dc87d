// SPDX-License-Identifier: GPL-3.0-or-later
// A strict reader of one JSON object and the writer's number and string
// forms (see json.h).
#include "files/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_set>

namespace files::json {

namespace {

// Reads one JSON object by recursive descent, in a single pass with one cursor over the text, and
// formats numbers and strings for output. parse_object strips a byte order mark and runs
// Parser::top, which hands each member's value to member_value; nested content that is not kept
// goes through skip, which checks syntax alone. Every reading method starts at the cursor and
// leaves it just past what it consumed, and errors leave through fail, which derives the position
// from the cursor. So the cursor has to stand at the offending character before fail is called.
constexpr int kMostDepth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Members top() {
        blanks();
        if (at_end()) fail(msg::Id::DocumentEmpty);
        if (s_[i_] != '{') fail(msg::Id::TopNotAnObject);
        ++i_;
        Members members;
        std::unordered_set<std::string> seen;
        blanks();
        if (peek() == '}') {
            ++i_;
        } else {
            for (;;) {
                // A comma leads back here, where a key is required, so a comma before the closing
                // brace is refused.
                blanks();
                if (peek() != '"') fail(msg::Id::KeyStringMissing);
                const std::size_t key_at = i_;
                std::string key = string();
                if (!seen.insert(key).second) {
                    // The cursor is already past the key; moving it back makes the error point at
                    // the opening quote of the second occurrence.
                    i_ = key_at;
                    fail(msg::Message(msg::Id::KeyGivenTwice, {key}), key);
                }
                blanks();
                expect(':');
                blanks();
                Value value;
                member_value(value);
                members.emplace_back(std::move(key), std::move(value));
                blanks();
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect('}');
                break;
            }
        }
        blanks();
        if (!at_end()) fail(msg::Id::TextAfterDocument);
        return members;
    }

private:
    [[noreturn]] void fail(msg::Message why, const std::string& key = {}) const {
        std::size_t line = 1;
        std::size_t column = 1;
        const std::size_t end = i_ < s_.size() ? i_ : s_.size();
        for (std::size_t k = 0; k < end; ++k) {
            if (s_[k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw SyntaxError(std::move(why), line, column, key);
    }

    bool at_end() const { return i_ >= s_.size(); }
    // The end of the text reads as a NUL, which matches none of the characters the grammar looks
    // for, so callers can compare without a bounds check. A real NUL byte looks the same, hence
    // the separate at_end tests where the message differs.
    char peek() const { return at_end() ? '\0' : s_[i_]; }

    void expect(char c) {
        if (at_end()) fail(msg::Id::DocumentEndsEarly);
        if (s_[i_] != c) fail(msg::Message(msg::Id::CharacterInsteadOf, {std::string(1, c)}));
        ++i_;
    }

    void blanks() {
        while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // A value of the top-level object: kept when it is a string, a number or
    // an array of numbers, otherwise read for its syntax and kept as a kind.
    void member_value(Value& v) {
        const char c = peek();
        if (c == '"') {
            v.kind = Kind::String;
            v.string = string();
        } else if (c == '-' || is_digit(c)) {
            v.kind = Kind::Number;
            v.number = number(v.in_range);
        } else if (c == '[') {
            ++i_;
            // An array counts as Numbers until an element proves otherwise, so an empty one stays
            // Numbers with no entries.
            v.kind = Kind::Numbers;
            blanks();
            if (peek() == ']') {
                ++i_;
                return;
            }
            for (std::size_t index = 0;; ++index) {
                blanks();
                const char e = peek();
                if (e == '-' || is_digit(e)) {
                    bool in_range = true;
                    const double x = number(in_range);
                    // Once the array has turned into a plain Array, later numbers are still parsed
                    // for their syntax but no longer stored.
                    if (v.kind == Kind::Numbers) {
                        v.numbers.push_back(x);
                        if (!in_range && v.first_out_of_range == Value::npos) v.first_out_of_range = index;
                    }
                } else {
                    if (v.kind == Kind::Numbers) {
                        // The first element that is not a number drops what was gathered. In [1,
                        // 1e999, "a"] index 1 is first noted as out of range; at index 2 the kind
                        // becomes Array, first_not_number becomes 2, and the numbers and the range
                        // note are cleared.
                        v.kind = Kind::Array;
                        v.first_not_number = index;
                        v.numbers = {};
                        v.first_out_of_range = Value::npos;
                    }
                    skip(2);
                }
                blanks();
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(']');
                break;
            }
        } else {
            // The kind is provisional: any other character is taken for Boolean, and skip then
            // throws unless the text really is true, false or null.
            v.kind = c == '{' ? Kind::Object : c == 'n' ? Kind::Null : Kind::Boolean;
            skip(1);
        }
    }

    // Any value at nesting depth `depth` (the top-level object is 1), read
    // for its syntax only.
    void skip(int depth) {
        // Bounds the recursion, and with it the stack that hostile or broken nesting can use. A
        // member's own value enters at depth 1 and its elements at 2, so a value at depth 65 is
        // refused, even a scalar.
        if (depth > kMostDepth) fail(msg::Id::NestingTooDeep);
        const char c = peek();
        if (c == '"') {
            string();
        } else if (c == '-' || is_digit(c)) {
            bool in_range = true;
            number(in_range);
        } else if (c == '[' || c == '{') {
            const char close = c == '[' ? ']' : '}';
            ++i_;
            blanks();
            if (peek() == close) {
                ++i_;
                return;
            }
            for (;;) {
                blanks();
                if (close == '}') {
                    if (peek() != '"') fail(msg::Id::KeyStringMissing);
                    string();
                    blanks();
                    expect(':');
                    blanks();
                }
                skip(depth + 1);
                blanks();
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(close);
                break;
            }
        } else if (!literal("true") && !literal("false") && !literal("null")) {
            if (at_end()) fail(msg::Id::DocumentEndsEarly);
            fail(msg::Id::CharacterInsteadOfValue);
        }
    }

    // Moves the cursor only on a match. It does not look at what follows the word, so in "truex"
    // the x is left for the caller's expect to refuse.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, converted to the
    // nearest double; beyond the range of a double (overflow, or a nonzero
    // value that rounds to zero) gives NaN and in_range false.
    double number(bool& in_range) {
        // The grammar is checked by hand first because from_chars is laxer: it would take "01",
        // "1." or "inf". Here "01" ends after the 0, and the caller then refuses the 1.
        const std::size_t start = i_;
        if (peek() == '-') ++i_;
        if (peek() == '0') {
            ++i_;
        } else if (is_digit(peek())) {
            while (is_digit(peek())) ++i_;
        } else {
            fail(msg::Id::NumberMalformed);
        }
        if (peek() == '.') {
            ++i_;
            if (!is_digit(peek())) fail(msg::Id::NumberMalformed);
            while (is_digit(peek())) ++i_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!is_digit(peek())) fail(msg::Id::NumberMalformed);
            while (is_digit(peek())) ++i_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(first, last, value);
        // For 1e999 from_chars reports a range error, so the result is NaN with in_range false;
        // this is not a syntax error, and parsing goes on.
        in_range = r.ec == std::errc() && r.ptr == last && std::isfinite(value);
        return in_range ? value : std::numeric_limits<double>::quiet_NaN();
    }

    // Reads exactly four digits, most significant first: 00e9 gives 0xE9. On a bad digit the
    // cursor is still on it when fail runs.
    unsigned hex4() {
        unsigned u = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else
                fail(msg::Id::EscapeNeedsFourHexDigits);
            u = u * 16 + d;
            ++i_;
        }
        return u;
    }

    // Each branch puts the top bits in the lead byte and six bits in each following byte: 0xE9
    // becomes C3 A9. The caller must have ruled out lone surrogates, which are not checked here.
    static void put_utf8(std::string& out, unsigned u) {
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xF0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }

    // One well-formed UTF-8 sequence (no overlong form, no surrogate, at
    // most U+10FFFF) copied to out.
    void utf8_sequence(std::string& out) {
        const auto b0 = static_cast<unsigned char>(s_[i_]);
        int more;
        unsigned u;
        // Lead bytes C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF,
        // so both are excluded before any decoding.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
            u = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            u = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            u = b0 & 0x07;
        } else {
            fail(msg::Id::NotUtf8);
        }
        const std::size_t start = i_;
        ++i_;
        for (int k = 0; k < more; ++k) {
            if (at_end()) fail(msg::Id::NotUtf8);
            const auto b = static_cast<unsigned char>(s_[i_]);
            if ((b & 0xC0) != 0x80) fail(msg::Id::NotUtf8);
            u = (u << 6) | (b & 0x3F);
            ++i_;
        }
        // The lead byte alone cannot rule out everything: E0 80 80 decodes to 0, below the 0x800 a
        // three-byte form needs. The cursor goes back to the lead byte so that the error names the
        // start of the sequence.
        if ((more == 2 && u < 0x800) || (more == 3 && (u < 0x10000 || u > 0x10FFFF)) ||
            (u >= 0xD800 && u <= 0xDFFF)) {
            i_ = start;
            fail(msg::Id::NotUtf8);
        }
        out.append(s_.substr(start, i_ - start));
    }

    // The caller has already seen the opening quote. The result is the decoded text, and the
    // cursor ends past the closing quote.
    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_end()) fail(msg::Id::StringNotClosed);
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative and pass
            // for control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail(msg::Id::ControlCharacterInString);
            if (static_cast<unsigned char>(c) >= 0x80) {
                utf8_sequence(out);
                continue;
            }
            ++i_;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++i_;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned u = hex4();
                if (u >= 0xDC00 && u <= 0xDFFF) fail(msg::Id::UnpairedSurrogate);
                if (u >= 0xD800 && u <= 0xDBFF) {
                    if (!literal("\\u")) fail(msg::Id::UnpairedSurrogate);
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail(msg::Id::UnpairedSurrogate);
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                }
                put_utf8(out, u);
                break;
            }
            default:
                // Steps back onto the character after the backslash, which also brings the cursor
                // back to the end of the text when the backslash was the last byte.
                --i_;
                fail(msg::Id::EscapeMalformed);
            }
        }
    }

    // A view, not a copy: the text has to stay alive while the parser runs.
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// A UTF-8 byte order mark as the text's first bytes is passed over, as
// RFC 8259 lets a reader do; the line and column of an error then count
// from after it. One anywhere else is refused as any stray byte is.
Members parse_object(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return Parser(text).top();
}

// The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so 32
// suffice and the error code is not examined. Infinities and NaN come out as words that JSON does
// not allow; callers have to keep them away.
void append_number(std::string& out, double v) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

std::string number_text(double v) {
    std::string s;
    append_number(s, v);
    return s;
}

void append_string(std::string& out, std::string_view s) {
    static const char* const kHex = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace files::json
