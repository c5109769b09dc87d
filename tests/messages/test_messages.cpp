// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue and its rendering, on their own: every id has both texts
// with the same arguments, renders each argument in its place and leaves no
// placeholder; chains join in both languages; an error's what() is the
// language's of the moment it was made; the language is Japanese unless set.
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using msg::Id;
using msg::Joint;
using msg::Language;
using msg::Message;

// The placeholders {k} of a template, and whether any other brace is left.
struct Placeholders {
    std::set<int> numbers;
    bool stray_brace = false;
};

Placeholders placeholders_of(std::string_view t) {
    Placeholders p;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '{' && i + 2 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9' && t[i + 2] == '}') {
            p.numbers.insert(t[i + 1] - '0');
            i += 2;
        } else if (t[i] == '{' || t[i] == '}') {
            p.stray_brace = true;
        }
    }
    return p;
}

// Characters of Japanese script: kana, CJK ideographs, the ideographic
// comma and full stop, in UTF-8.
bool has_japanese(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        if (b0 == 0xE3 && b1 >= 0x80 && b1 <= 0x83) return true;  // U+3000..U+30FF
        if (b0 >= 0xE4 && b0 <= 0xE9) return true;                 // U+4000..U+9FFF
    }
    return false;
}

// Each test starts and ends in the default language.
class Messages : public ::testing::Test {
protected:
    void TearDown() override { msg::set_language(Language::Japanese); }
};

}  // namespace

TEST(Language, IsJapaneseUntilSet) {
    EXPECT_EQ(msg::language(), Language::Japanese);
}

TEST(Language, KeysAreJaAndEnOnly) {
    for (Language l : msg::kLanguages) EXPECT_EQ(msg::language_of_key(msg::language_key(l)), l);
    EXPECT_EQ(msg::language_key(Language::Japanese), "ja");
    EXPECT_EQ(msg::language_key(Language::English), "en");
    for (const char* other : {"", "JA", "En", "english", "ja_JP", "fr", "en "})
        EXPECT_FALSE(msg::language_of_key(other).has_value()) << other;
}

// Every id: both texts there, the same placeholders 0 .. n-1 and no other
// brace; rendered with distinct arguments, each appears and no placeholder
// is left; the English holds no Japanese.
TEST(Catalogue, EveryIdHasBothTextsWithItsArguments) {
    for (std::size_t i = 0; i < msg::kIds; ++i) {
        const auto id = static_cast<Id>(i);
        SCOPED_TRACE("id " + std::to_string(i));
        const std::string_view ja = msg::template_of(id, Language::Japanese);
        const std::string_view en = msg::template_of(id, Language::English);
        ASSERT_FALSE(ja.empty());
        ASSERT_FALSE(en.empty());
        const Placeholders pj = placeholders_of(ja);
        const Placeholders pe = placeholders_of(en);
        EXPECT_FALSE(pj.stray_brace) << ja;
        EXPECT_FALSE(pe.stray_brace) << en;
        EXPECT_EQ(pj.numbers, pe.numbers) << ja << " | " << en;
        const int n = msg::arity(id);
        EXPECT_EQ(static_cast<int>(pj.numbers.size()), n) << ja;  // 0 .. n-1, none skipped
        EXPECT_TRUE(has_japanese(ja) || ja == en) << ja;
        EXPECT_FALSE(has_japanese(en)) << en;

        std::vector<Message> arguments;
        for (int k = 0; k < n; ++k) arguments.emplace_back("<argument " + std::to_string(k) + ">");
        const Message m(id, arguments);
        for (Language l : msg::kLanguages) {
            const std::string text = msg::render(m, l);
            for (int k = 0; k < n; ++k)
                EXPECT_NE(text.find("<argument " + std::to_string(k) + ">"), std::string::npos) << text;
            EXPECT_TRUE(placeholders_of(text).numbers.empty()) << text;
        }
    }
}

// The texts of today, byte for byte, are the Japanese ones; a few of the
// English beside them.
TEST(Catalogue, RendersBothLanguages) {
    struct Case {
        Message message;
        const char* japanese;
        const char* english;
    };
    const Case table[] = {
        {Message(Id::NotAReal, {"abc"}), "'abc' は浮動小数点数ではありません", "'abc' is not a number"},
        {Message(Id::InvalidOperation), "不正な浮動小数点数演算命令", "Invalid floating-point operation"},
        {Message(Id::KeyArrayLength, {"mass", "2", "3"}), "キー \"mass\" の配列の長さが 2 ではありません (3 です)",
         "The array of the key \"mass\" does not hold 2 numbers (it holds 3)"},
        {Message(Id::NotAPage, {"xyz", "dp, drp"}), "'xyz' はページの名前 (dp, drp) ではありません",
         "'xyz' is not the name of a page (dp, drp)"},
        {Message(Id::CannotOpen, {Message(Id::TheDictionary)}), "'辞書' を開けません", "Cannot open 'dict'"},
        {Message(Id::NotAnIntegerFromTo, {Message(Id::StepCount, {"-1"}), "0", "9"}),
         "刻みの数 k -1 は 0 から 9 までの整数ではありません", "The number of steps k = -1 is not an integer from 0 to 9"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(msg::render(c.message, Language::Japanese), c.japanese);
        EXPECT_EQ(msg::render(c.message, Language::English), c.english);
    }
}

// An argument is taken as it stands: its braces are not placeholders.
TEST(Catalogue, ArgumentsAreNotReadForPlaceholders) {
    const Message m(Id::NotInRange, {"{1}{2}", "1", "10"});
    EXPECT_EQ(msg::render(m, Language::Japanese), "'{1}{2}' は 1 から 10 までの範囲にありません");
    EXPECT_EQ(msg::render(m, Language::English), "'{1}{2}' is not in the range 1 to 10");
}

// A chain: its links after ": " or on lines of their own. In English a
// capitalised word after ": " goes on in lower case, a word in capitals or
// with a digit keeps its case, and a line keeps its capital.
TEST(Chains, JoinInBothLanguages) {
    struct Case {
        Message message;
        const char* japanese;
        const char* english;
    };
    const Case table[] = {
        {Message(Id::CannotOpen, {"x.json"})
             .then(Message(Id::LineAndColumn, {"15", "22"}))
             .then(Message(Id::DocumentEndsEarly)),
         "'x.json' を開けません: 15 行 22 桁目: 文書が途中で終わっています",
         "Cannot open 'x.json': line 15, column 22: the document ends too early"},
        {Message(Id::CannotOpen, {"x.json"}).then(Message(Id::LineAndColumn, {"1", "2"})).then(Message(Id::NotUtf8)),
         "'x.json' を開けません: 1 行 2 桁目: UTF-8 ではありません",
         "Cannot open 'x.json': line 1, column 2: the text is not UTF-8"},
        {Message(Id::CannotOpen, {"x.json"}).then(Message(Id::TopNotAnObject)),
         "'x.json' を開けません: 最上位が JSON のオブジェクトではありません",
         "Cannot open 'x.json': the top level is not a JSON object"},
        {Message(Id::CannotOpen, {"x.json"}).then(Message(Id::EscapeNeedsFourHexDigits)),
         "'x.json' を開けません: 文字列の \\u の後に 16 進数 4 桁がありません",
         "Cannot open 'x.json': a \\u in a string is not followed by 4 hexadecimal digits"},
        {Message(Id::CannotSave, {"a.png"}).then(Message(Id::CannotWritePng)), "'a.png' に保存できません: PNG を書けません",
         "Cannot save to 'a.png': cannot write the PNG image"},
        {Message(Id::CannotWrite, {"b.csv"}).then("No space left on device"),
         "'b.csv' に書き込めません: No space left on device", "Cannot write to 'b.csv': no space left on device"},
        {Message(Id::CannotWrite, {"b.csv"}).then("PNG error"), "'b.csv' に書き込めません: PNG error",
         "Cannot write to 'b.csv': PNG error"},
        {Message(Id::Overflow)
             .then(Message(Id::StoppedAtStep, {"0.02"}), Joint::Line)
             .then(Message(Id::SmallerStepAdvice), Joint::Line),
         "浮動小数点数のオーバーフロー\n時刻 0.02 からの刻みで止まりました\n刻み幅を小さくするか、適応型の積分法 "
         "(Dormand-Prince 5(4) か Fehlberg 7(8)) を選べば先へ進めます",
         "Floating-point overflow\nStopped at the step from time 0.02\nWith a smaller step or an adaptive "
         "integrator (Dormand-Prince 5(4) or Fehlberg 7(8)) the motion goes on"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(msg::render(c.message, Language::Japanese), c.japanese);
        EXPECT_EQ(msg::render(c.message, Language::English), c.english);
    }
}

// A chain given to then() brings its own links along, in order.
TEST(Chains, ThenTakesAChainWhole) {
    const Message tail = Message(Id::LineAndColumn, {"3", "4"}).then(Message(Id::NestingTooDeep));
    Message head(Id::CannotOpen, {"f"});
    head.then(tail);
    ASSERT_EQ(head.links().size(), 2u);
    EXPECT_EQ(head.links()[0].id(), Id::LineAndColumn);
    EXPECT_TRUE(head.links()[0].links().empty());
    EXPECT_EQ(head.links()[1].id(), Id::NestingTooDeep);
    EXPECT_EQ(msg::render(head, Language::Japanese), "'f' を開けません: 3 行 4 桁目: 入れ子が深すぎます");
}

// what() is rendered when the error is made and stays; the message it
// carries renders in any language later; the standard type is kept.
TEST_F(Messages, AnErrorSpeaksTheLanguageOfItsMaking) {
    const msg::BasicError<std::range_error> japanese(Message(Id::NotAnInteger, {"1.5"}));
    msg::set_language(Language::English);
    const msg::Error english(Message(Id::NotAnInteger, {"1.5"}));
    EXPECT_STREQ(japanese.what(), "'1.5' は整数ではありません");
    EXPECT_STREQ(english.what(), "'1.5' is not an integer");
    EXPECT_EQ(msg::render(japanese.message()), "'1.5' is not an integer");
    EXPECT_EQ(japanese.message().id(), Id::NotAnInteger);
    ASSERT_EQ(japanese.message().arguments().size(), 1u);
    EXPECT_EQ(japanese.message().arguments()[0].text(), "1.5");
    try {
        throw msg::BasicError<std::invalid_argument>(Message(Id::ToleranceNotPositive));
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The tolerance must be a positive number");
        const auto* carried = dynamic_cast<const msg::Carrier*>(&e);
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->message().id(), Id::ToleranceNotPositive);
    }
}

TEST_F(Messages, EveryLanguageOnALineOfItsOwn) {
    msg::set_language(Language::English);
    EXPECT_EQ(msg::render_in_every_language(Message(Id::NotALanguage, {"fr"})),
              "'fr' は言語の名前 (ja, en) ではありません\n'fr' is not the name of a language (ja, en)");
    EXPECT_EQ(msg::render(Message(Id::NotALanguage, {"fr"})), "'fr' is not the name of a language (ja, en)");
}
