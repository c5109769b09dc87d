// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace files {

QString language_option_help() {
    return QStringLiteral("The language of the messages: ja (Japanese, the default) or en (English).");
}

std::optional<QString> language_argument(const QStringList& arguments) {
    const QString option = QStringLiteral("--") + QLatin1String(kLanguageOption);
    const QString with_value = option + u'=';
    std::optional<QString> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--")) break;
        if (a == option && i + 1 < arguments.size())
            value = arguments[++i];
        else if (a.startsWith(with_value))
            value = a.mid(with_value.size());
    }
    return value;
}

namespace {

// Qt's Japanese for the system's words that our messages quote: the file
// errors (QIODevice's, QFile's, QSaveFile's, QFileDevice's) and the command
// line parser's four errors. Everything else Qt draws (the buttons of
// dialogs, --help) stays English, as the program's interface is.
class SystemTexts : public QTranslator {
public:
    bool load_japanese() {
        return qt_.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }

    bool isEmpty() const override { return qt_.isEmpty(); }

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (!quoted(context, source)) return QString();
        return qt_.translate(context, source, disambiguation, n);
    }

private:
    static bool quoted(const char* context, const char* source) {
        const QLatin1String c(context);
        if (c == QLatin1String("QIODevice") || c == QLatin1String("QFile") || c == QLatin1String("QSaveFile") ||
            c == QLatin1String("QFileDevice"))
            return true;
        if (c != QLatin1String("QCommandLineParser") || !source) return false;
        const QLatin1String s(source);
        return s == QLatin1String("Unknown option '%1'.") || s == QLatin1String("Unknown options: %1.") ||
               s == QLatin1String("Missing value after '%1'.") || s == QLatin1String("Unexpected value after '%1'.");
    }

    QTranslator qt_;
};

}  // namespace

bool use_qt_translations(msg::Language language) {
    // One translator for the process, loaded once; reachable to the end.
    static SystemTexts* const japanese = new SystemTexts;
    static const bool loaded = japanese->load_japanese();
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::removeTranslator(japanese);
    if (language != msg::Language::Japanese) return true;
    return loaded && QCoreApplication::installTranslator(japanese);
}

QString without_full_stop(QString sentence) {
    if (sentence.endsWith(u'.') || sentence.endsWith(u'\u3002')) sentence.chop(1);
    return sentence;
}

void choose_language(msg::Language language) {
    msg::set_language(language);
    use_qt_translations(language);
}

}  // namespace files
