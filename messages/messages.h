// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of the programs, in Japanese and in English: one catalogue
// for every layer, the bottom one. Nothing here knows Qt or any other part
// of the program.
//
// Code that has something to tell makes a Message: the id of its kind and
// its arguments (the text that failed, the bounds, the file, the line and
// column), each given as text or as another Message. A Message followed by
// others (then()) is a chain, "'<file>' を開けません: 15 行 22 桁目: 文書が途中で終わっています",
// its links joined by ": " or by a line break. render() gives its text in a
// language; the catalogue (messages/catalogue.cpp) holds the two templates
// of each id, with positional placeholders {0} .. {9}.
//
// The process has one current language, Japanese unless set_language says
// otherwise; the environment never changes it. An error of ours derives from
// BasicError: it carries its Message, and its what() is the rendering in the
// language current when it was made.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

enum class Language { Japanese, English };
inline constexpr Language kLanguages[] = {Language::Japanese, Language::English};

// The process's language of messages (atomic: any thread may render while
// another sets it).
void set_language(Language language) noexcept;
Language language() noexcept;

// "ja", "en"; language_of_key takes exactly these.
std::string_view language_key(Language language);
std::optional<Language> language_of_key(std::string_view key);

// One id per kind of message, named after what it says. The arguments are
// listed in the order of their placeholders.
enum class Id {
    // numeric/: the floating-point faults and the integrators
    InvalidOperation,           // invalid floating-point operation
    DivisionByZero,             // floating-point division by zero
    Overflow,                   // floating-point overflow
    SubstepTooSmall,            // {0} time: an adaptive substep became too small
    TooManySubsteps,            // {0} time: a step needed more than 100000 substeps
    ToleranceNotPositive,       // the tolerance must be positive
    // simulation/: runs, failed steps, the twin
    DurationNotValid,           // {0} the duration's name: it must be finite and >= 0
    StepNotPositive,            // the step is not positive, time cannot advance
    DurationTooLong,            // {0} the duration's name, {1} the most steps
    StoppedAtStep,              // {0} time: the motion stopped at the step from then
    SmallerStepAdvice,          // a smaller step or an adaptive integrator goes on
    TwinStoppedAtStep,          // {0} time: the twin stopped at the step from then
    NotEnoughMemory,            // not enough memory (a twin's step)
    TwinDifferenceVanished,     // the two states' difference rounded to 0
    TwinDifferenceNotFinite,    // the two states' difference is not finite
    // models/: the stable rest and the normal modes
    NoRestNoGravity,            // gravity is 0: no stable rest
    NoRestFlatPotential,        // {0} pendulum: its potential does not depend on its angle
    NoRestMassNotPositive,      // {0} pendulum: the mass matrix is not positive definite there
    NoStableRest,               // no stable rest
    TooManyForModes,            // {0} number, {1} most
    TooManyForAllShapes,        // {0} number, {1} most
    FixedStepUnstable,          // {0} step, {1} the largest stable step
    // files/: the JSON reader
    DocumentEmpty,
    TopNotAnObject,
    KeyStringMissing,
    KeyGivenTwice,              // {0} key
    TextAfterDocument,
    DocumentEndsEarly,
    CharacterInsteadOf,         // {0} the character expected
    NestingTooDeep,
    CharacterInsteadOfValue,
    NumberMalformed,
    EscapeNeedsFourHexDigits,
    NotUtf8,
    StringNotClosed,
    ControlCharacterInString,
    UnpairedSurrogate,
    EscapeMalformed,
    // files/: setups and CSV
    TheSetup,                   // what a setup of the program's own is called
    CannotOpen,                 // {0} file
    CannotSave,                 // {0} file
    CannotWrite,                // {0} file
    LineAndColumn,              // {0} line, {1} column
    FileTooLarge,               // larger than 64 MiB
    PendulumsOfPage,            // {0} page, {1} its number of pendulums
    KeyMissing,                 // {0} key
    KeyNotString,               // {0} key
    KeyNotNumber,               // {0} key
    KeyBeyondDouble,            // {0} key
    KeyNotInteger,              // {0} key
    KeyTooLarge,                // {0} key
    KeyNotArray,                // {0} key
    KeyNotFinite,               // {0} key
    KeyOutOfRange,              // {0} key, {1} value, {2} least, {3} most
    KeyEntryNotNumber,          // {0} key, {1} entry (from 1)
    KeyEntryBeyondDouble,       // {0} key, {1} entry
    KeyEntryNotFinite,          // {0} key, {1} entry
    KeyArrayLength,             // {0} key, {1} length wanted, {2} length given
    KeyLength,                  // {0} key, {1} length wanted
    KeyUnknown,                 // {0} key
    KeyNotFormat,               // {0} key, {1} the format's name
    KeyVersionUnreadable,       // {0} key, {1} version, {2} the version read
    KeyNotPage,                 // {0} key, {1} the pages' names
    KeyNotForm,                 // {0} key
    KeyNotIntegrator,           // {0} key
    KeyToleranceOutOfRange,     // {0} key
    KeyTimeNotFinite,           // {0} key
    KeyTimeDisagrees,           // {0} key, {1} t0 + count x step
    // shell/: the edits, the page's numbers, the guard
    NotAReal,                   // {0} text
    NotAnInteger,               // {0} text
    NotInRange,                 // {0} text, {1} least, {2} most
    NotAboveZeroAtMost,         // {0} what was given, {1} most
    NoMemoryForPendulums,       // {0} number
    NoMemoryForTwin,            // {0} number
    CannotDraw,                 // the figure cannot be drawn
    OutOfMemory,                // what the guard shows for std::bad_alloc
    // views/ and app/: pictures, the command line
    NotAPictureFile,            // {0} file
    CannotWritePng,
    UseHelp,                    // {0} program
    NotAPageListed,             // {0} text, {1} the pages' names
    ExtraArgument,              // {0} argument
    CommandLineWrong,           // {0} Qt's words for what is wrong
    NotALanguage,               // {0} text
    CannotExport,               // {0} file
    ExportStillRunning,         // {0} the file of the export still running
    ExportHeldSinceCacheFailed, // {0} file, {1} first t, {2} last t, {3} samples left out
    ExportHeldSinceBound,       // {0} file, {1} first t, {2} last t, {3} samples left out
    // runner/: ondivar-run
    NotAPage,                   // {0} text, {1} the pages' names
    CannotWriteOutput,          // standard output, quoted
    CannotOpenOutput,           // standard output
    CannotWriteErrorOutput,     // standard error, quoted
    DefaultTakesNoSetup,
    GiveOneSetup,
    DurationMissing,
    NotFinite,                  // {0} what was given
    NotAnIntegerFromTo,         // {0} what was given, {1} least, {2} most
    NotANumberFromTo,           // {0} what was given, {1} least, {2} most
    TwinOptionsWithoutLyapunov,
    ModeNeedsAmplitude,
    NotAnIntegrator,            // {0} what was given
    NoMemoryForRun,             // {0} number of pendulums
    // python/: the module
    NotNumbers,
    NotOneDimensional,
    NotJsonValue,               // {0} Python's type
    TheDictionary,              // what from_dict names in its messages
    TheText,                    // what from_json names in its messages
    TheRun,                     // what a run's arrays belong to
    ThePoincareSection,         // what a section's arrays belong to
    ArraysTooLarge,             // {0} whose arrays, {1} rows, {2} pendulums
    SectionTooLarge,            // {0} frequency
    SimulationBusy,
    StepCount,                  // {0} k: the number of steps k given
    FrequencyNotValid,
    NoOmegaInHamilton,
    NoPInLagrange,
    Count  // not a message: the number of ids
};

inline constexpr std::size_t kIds = static_cast<std::size_t>(Id::Count);

// How a link of a chain follows the one before it.
enum class Joint {
    Colon,  // ": "; in English a capitalised word after it is lowercased
    Line,   // "\n"
};

// A message: an id and its arguments, or a text given as it stands (the
// name of a file, a number as written, a system's own words); followed by
// the links of its chain.
class Message {
public:
    Message(Id id, std::vector<Message> arguments = {});
    Message(std::string text);  // NOLINT: a text stands for itself
    Message(const char* text);  // NOLINT

    bool is_text() const noexcept { return is_text_; }
    Id id() const noexcept { return id_; }                  // Id::Count for a text
    const std::string& text() const noexcept { return text_; }  // a text's
    const std::vector<Message>& arguments() const noexcept { return arguments_; }

    // Appends next, and next's own links after it, to the chain.
    Message& then(Message next, Joint joint = Joint::Colon) &;
    Message&& then(Message next, Joint joint = Joint::Colon) &&;

    // The chain after the first message: links().size() == joints().size().
    const std::vector<Message>& links() const noexcept { return links_; }
    const std::vector<Joint>& joints() const noexcept { return joints_; }

private:
    Id id_ = Id::Count;
    bool is_text_ = false;
    std::string text_;
    std::vector<Message> arguments_;
    std::vector<Message> links_;  // each without links of its own
    std::vector<Joint> joints_;
};

// The message in a language, every placeholder replaced by its argument (an
// argument missing renders empty; text given as an argument is not read for
// placeholders).
std::string render(const Message& message, Language language);
// In the current language.
std::string render(const Message& message);
// In every language, Japanese first, one line each: for a refusal that
// comes before the language is known (a bad --language).
std::string render_in_every_language(const Message& message);

// The catalogue, for the tests: an id's template in a language, and the
// number of its arguments.
std::string_view template_of(Id id, Language language);
int arity(Id id);

// What an error of ours carries beside its what(). Catch it as
// const msg::Carrier& to read the message of any of them.
class Carrier {
public:
    const Message& message() const noexcept { return *message_; }

protected:
    explicit Carrier(Message message) : message_(std::make_shared<const Message>(std::move(message))) {}

private:
    std::shared_ptr<const Message> message_;  // shared: copies cannot throw
};

// An error of the standard library's type Base whose what() is the message
// rendered in the language current when it is made.
template <class Base>
class BasicError : public Base, public Carrier {
public:
    explicit BasicError(Message message) : Base(render(message)), Carrier(std::move(message)) {}
};

using Error = BasicError<std::runtime_error>;

}  // namespace msg
