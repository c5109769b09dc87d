// SPDX-License-Identifier: GPL-3.0-or-later
// The current language, messages and their rendering (see messages.h); the
// texts are in catalogue.cpp.
#include "messages/messages.h"

#include "messages/catalogue.h"

#include <algorithm>
#include <atomic>

namespace msg {

namespace {

std::atomic<Language> current{Language::Japanese};

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// After ": " an English sentence goes on in lower case: "Cannot open 'x':
// line 3, column 5: the document ends too early". A word in capitals or
// with a digit after its first letter (JSON, UTF-8, PNG) keeps its case.
void lower_first_word(std::string& text, std::size_t from) {
    if (from >= text.size() || !is_upper(text[from])) return;
    if (from + 1 < text.size() && (is_upper(text[from + 1]) || is_digit(text[from + 1]))) return;
    text[from] = static_cast<char>(text[from] - 'A' + 'a');
}

// One message without its chain: the template with each {k} replaced by
// the k-th argument, in one pass, so that an argument's own braces stay.
void append_one(std::string& out, const Message& m, Language language) {
    if (m.is_text()) {
        out += m.text();
        return;
    }
    const std::string_view t = template_of(m.id(), language);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '{' && i + 2 < t.size() && is_digit(t[i + 1]) && t[i + 2] == '}') {
            const auto k = static_cast<std::size_t>(t[i + 1] - '0');
            if (k < m.arguments().size()) out += render(m.arguments()[k], language);
            i += 2;
        } else {
            out += t[i];
        }
    }
}

}  // namespace

void set_language(Language language) noexcept { current.store(language, std::memory_order_relaxed); }
Language language() noexcept { return current.load(std::memory_order_relaxed); }

std::string_view language_key(Language language) { return language == Language::English ? "en" : "ja"; }

std::optional<Language> language_of_key(std::string_view key) {
    for (Language l : kLanguages)
        if (key == language_key(l)) return l;
    return std::nullopt;
}

Message::Message(Id id, std::vector<Message> arguments) : id_(id), arguments_(std::move(arguments)) {}
Message::Message(std::string text) : is_text_(true), text_(std::move(text)) {}
Message::Message(const char* text) : is_text_(true), text_(text) {}

Message& Message::then(Message next, Joint joint) & {
    std::vector<Message> more = std::move(next.links_);
    std::vector<Joint> more_joints = std::move(next.joints_);
    next.links_.clear();
    next.joints_.clear();
    links_.push_back(std::move(next));
    joints_.push_back(joint);
    for (std::size_t i = 0; i < more.size(); ++i) {
        links_.push_back(std::move(more[i]));
        joints_.push_back(more_joints[i]);
    }
    return *this;
}

Message&& Message::then(Message next, Joint joint) && { return std::move(then(std::move(next), joint)); }

std::string render(const Message& message, Language language) {
    std::string out;
    append_one(out, message, language);
    for (std::size_t i = 0; i < message.links().size(); ++i) {
        const bool colon = message.joints()[i] == Joint::Colon;
        out += colon ? ": " : "\n";
        const std::size_t start = out.size();
        append_one(out, message.links()[i], language);
        if (colon && language == Language::English) lower_first_word(out, start);
    }
    return out;
}

std::string render(const Message& message) { return render(message, language()); }

std::string render_in_every_language(const Message& message) {
    std::string out;
    for (Language l : kLanguages) {
        if (!out.empty()) out += '\n';
        out += render(message, l);
    }
    return out;
}

std::string_view template_of(Id id, Language language) {
    const auto i = static_cast<std::size_t>(id);
    if (i >= kIds) return {};
    const CatalogueEntry& e = kCatalogue[i];
    return language == Language::English ? e.english : e.japanese;
}

int arity(Id id) {
    const std::string_view t = template_of(id, Language::Japanese);
    int n = 0;
    for (std::size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i] == '{' && is_digit(t[i + 1]) && t[i + 2] == '}') n = std::max(n, t[i + 1] - '0' + 1);
    return n;
}

}  // namespace msg
