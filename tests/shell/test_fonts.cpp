// SPDX-License-Identifier: GPL-3.0-or-later
// The window's texts against the fonts that draw them: every character of the
// error messages and of the About page has a glyph in the font Qt lays it out
// in, and every caption of the form fits its control at the form's sizes.
#include "gui_test_support.h"

#include "messages/messages.h"
#include "numeric/fp_error.h"
#include "shell/conversions.h"
#include "simulation/run.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// What a failed conversion says.
template <class Conversion>
QString conversion_message(Conversion convert, const QString& text) {
    try {
        convert(text);
    } catch (const ConversionError& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

QString fp_message(FloatingPointError::Kind kind) { return QString::fromUtf8(FloatingPointError(kind).what()); }

bool is_japanese(char32_t code) {
    const QChar::Script script = QChar::script(code);
    return script == QChar::Script_Hiragana || script == QChar::Script_Katakana || script == QChar::Script_Han;
}

// The characters of a laid-out text that are drawn without a proper glyph,
// with the fonts Qt chose for them. Each character must be drawn by glyph
// runs whose fonts hold it, none of them glyph 0 (the empty box), and a
// Japanese character by a font made for Japanese, not one that only covers
// the Chinese forms. Blanks and control characters draw nothing.
QString missing_glyphs(const QTextLayout& layout, const QString& text) {
    QString missing;
    QStringList fonts;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const int length = pair ? 2 : 1;
        const QChar::Category category = QChar::category(code);
        if (!QChar::isSpace(code) && category != QChar::Other_Control && category != QChar::Other_Format) {
            const QList<QGlyphRun> runs = layout.glyphRuns(static_cast<int>(i), length);
            bool drawn = !runs.isEmpty();
            for (const QGlyphRun& run : runs) {
                const QRawFont font = run.rawFont();
                drawn = drawn && font.supportsCharacter(static_cast<uint>(code));
                drawn = drawn && std::ranges::none_of(run.glyphIndexes(), [](quint32 glyph) { return glyph == 0; });
                drawn = drawn && (!is_japanese(code) ||
                                  font.supportedWritingSystems().contains(QFontDatabase::Japanese));
                if (!fonts.contains(font.familyName())) fonts << font.familyName();
            }
            if (!drawn && !missing.contains(text.mid(i, length))) missing += text.mid(i, length);
        }
        i += length;
    }
    return missing.isEmpty() ? missing
                             : QStringLiteral("\"%1\" of \"%2\" (fonts: %3)").arg(missing, text, fonts.join(u','));
}

// The same for a text laid out in one font, as a label lays it out.
QString missing_glyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    return missing_glyphs(layout, text);
}

// A control by its name in the form; a tab bar by its tab widget's.
QString name_of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) return w->objectName();
    return QStringLiteral("(unnamed)");
}

// Lists every misfit, one line each; true when there is none.
bool report(const QStringList& misfits, const char* what) {
    for (const QString& misfit : misfits) qWarning().noquote() << what << misfit;
    return misfits.isEmpty();
}

// A text's size in a control's font against the room the control's style
// gives it.
struct Fit {
    QString text;
    QSize needed;
    QSize room;
};

QSize text_size(const QFontMetrics& metrics, const QString& text) {
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// A label's text keeps this far from the control it names, which starts
// where the label ends.
constexpr int kLabelGap = 2;

// A start button reads "Active" while stopped and "Disactive" while running.
QStringList captions_of(const QPushButton* button) {
    QStringList captions{button->text()};
    if (button->text() == QLatin1String("Active")) captions << QStringLiteral("Disactive");
    return captions;
}

QList<Fit> fits_of(QLabel* label) {
    const QRect room = label->contentsRect().adjusted(0, 0, -kLabelGap, 0);
    return {Fit{label->text(), text_size(label->fontMetrics(), label->text()), room.size()}};
}

QList<Fit> fits_of(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QList<Fit> fits;
    for (const QString& caption : captions_of(button))
        fits << Fit{caption, text_size(button->fontMetrics(), caption), room.size()};
    return fits;
}

// The closed box draws the current item in its edit field, one pixel in
// from either side; any item can be the current one.
QList<Fit> fits_of(QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    QList<Fit> fits;
    for (int i = 0; i < combo->count(); ++i)
        fits << Fit{combo->itemText(i), text_size(combo->fontMetrics(), combo->itemText(i)),
                    field.adjusted(1, 0, -1, 0).size()};
    return fits;
}

QList<Fit> fits_of(QTabBar* bar) {
    QList<Fit> fits;
    for (int i = 0; i < bar->count(); ++i) {
        QStyleOptionTab option;
        option.initFrom(bar);
        option.shape = bar->shape();
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.documentMode = bar->documentMode();
        const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        fits << Fit{bar->tabText(i), text_size(bar->fontMetrics(), bar->tabText(i)), text.size()};
    }
    return fits;
}

// The tabs that lie outside their bar, reached only through its scroll
// arrows.
QStringList tabs_out_of_view(const QTabBar* bar) {
    QStringList out;
    for (int i = 0; i < bar->count(); ++i)
        if (!bar->rect().contains(bar->tabRect(i))) out << bar->tabText(i);
    return out;
}

// The window shown with every tab brought to the front once: a tab bar and
// the tab widget around it are laid out when they are first shown.
std::unique_ptr<TForm_Ondivar> laid_out_window() {
    auto window = std::make_unique<TForm_Ondivar>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) {
            bring_to_front(tabs->widget(i));
            QCoreApplication::processEvents();
        }
    return window;
}

}  // namespace

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void error_messages_have_their_glyphs_data();
    void error_messages_have_their_glyphs();
    void about_page_has_its_glyphs();
    void captions_fit_their_controls();
    void gravity_fits_a_short_edit();
};

// The boxes in each language: the Japanese of today and their English.
void TestFonts::error_messages_have_their_glyphs_data() {
    QTest::addColumn<QString>("message");
    for (msg::Language language : msg::kLanguages) {
        msg::set_language(language);
        const char* in = language == msg::Language::Japanese ? "ja" : "en";
        QTest::addRow("not a real, %s", in) << conversion_message(text_to_real, QStringLiteral("abc"));
        QTest::addRow("not an integer, %s", in) << conversion_message(text_to_integer, QStringLiteral("abc"));
        QTest::addRow("invalid operation, %s", in) << fp_message(FloatingPointError::Kind::InvalidOperation);
        QTest::addRow("division by zero, %s", in) << fp_message(FloatingPointError::Kind::DivisionByZero);
        QTest::addRow("overflow, %s", in) << fp_message(FloatingPointError::Kind::Overflow);
        QLineEdit number;
        number.setText(QStringLiteral("20000"));
        QString beyond;
        try {
            page::read_number(&number, 6, 10000);
        } catch (const std::exception& e) {
            beyond = QString::fromUtf8(e.what());
        }
        QTest::addRow("number beyond the bound, %s", in) << beyond;
        QTest::addRow("no memory for the pendulums, %s", in)
            << QString::fromStdString(msg::render(msg::Message(msg::Id::NoMemoryForPendulums, {"20000"})));
        QTest::addRow("a failed step on the fixed step, %s", in)
            << QString::fromStdString(msg::render(sim::failed_step_message(
                   0.02, FloatingPointError(FloatingPointError::Kind::Overflow).message(), true)));
    }
    msg::set_language(msg::Language::Japanese);
    QTest::newRow("no memory for the pendulums, as today") << QStringLiteral("20000 個の振り子に足りるメモリがありません");
}

// The error box is the platform's message box over the window; its label
// draws the message in the font the box resolves for it.
void TestFonts::error_messages_have_their_glyphs() {
    QFETCH(QString, message);
    QVERIFY(!message.isEmpty());
    TForm_Ondivar window;
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok, &window);
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    const auto label = std::ranges::find_if(labels, [&](const QLabel* l) { return l->text() == message; });
    QVERIFY(label != labels.end());
    const QString missing = missing_glyphs(message, (*label)->font());
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no glyph for ") + missing));
}

// Every character of the About page, its table of messages included, as the
// browser lays it out in the window's font.
void TestFonts::about_page_has_its_glyphs() {
    const auto window = laid_out_window();
    QVERIFY(window);
    window->PageControl_Ondivar->setCurrentWidget(window->TabSheet_About);
    QCoreApplication::processEvents();
    QTextDocument* document = window->TextBrowser_About->document();
    QVERIFY(document->toPlainText().contains(fp_message(FloatingPointError::Kind::Overflow)));
    QStringList missing;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The browser lays its document out lazily; asking where a block
        // lies lays it out.
        document->documentLayout()->blockBoundingRect(block);
        QVERIFY2(block.text().isEmpty() || block.layout()->lineCount() > 0, qPrintable(block.text()));
        if (const QString m = missing_glyphs(*block.layout(), block.text()); !m.isEmpty()) missing << m;
    }
    QVERIFY2(report(missing, "no glyph for"), "the About page lacks glyphs (listed above)");
}

// Every label, button, combo box item and tab caption of every page, in the
// font the control resolves, within the room its style draws the text in;
// and every tab of a page's own tab widgets in view without scrolling. Only
// the window's own tab bar may scroll. Edits are left out: they scroll their
// text.
void TestFonts::captions_fit_their_controls() {
    const auto window = laid_out_window();
    QVERIFY(window);
    QStringList misfits;
    int checked = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QList<Fit> fits;
        if (auto* label = qobject_cast<QLabel*>(widget))
            fits = fits_of(label);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            fits = fits_of(button);
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            fits = fits_of(combo);
        else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            fits = fits_of(bar);
            if (bar != window->PageControl_Ondivar->tabBar())
                if (const QStringList out = tabs_out_of_view(bar); !out.isEmpty())
                    misfits << QStringLiteral("%1: tabs out of view: %2").arg(name_of(bar), out.join(u','));
        }
        for (const Fit& fit : fits) {
            ++checked;
            if (fit.needed.width() > fit.room.width() || fit.needed.height() > fit.room.height())
                misfits << QStringLiteral("%1 \"%2\": %3x%4 in %5x%6")
                               .arg(name_of(widget), fit.text)
                               .arg(fit.needed.width())
                               .arg(fit.needed.height())
                               .arg(fit.room.width())
                               .arg(fit.room.height());
        }
    }
    QVERIFY(checked > 0);
    QVERIFY2(report(misfits, "clipped:"), "captions are clipped (listed above)");
}

// The default gravity is the longest value the common 50-pixel edits show at
// start; it must show whole, with room for the cursor after it, so that the
// edit does not scroll it. The room is the edit's contents less the two
// pixels QLineEdit keeps on either side of its text.
void TestFonts::gravity_fits_a_short_edit() {
    const auto window = laid_out_window();
    QVERIFY(window);
    const QString gravity = QStringLiteral("9.80665");
    QStringList misfits;
    int checked = 0;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!edit->objectName().endsWith(QLatin1String("Gravity"))) continue;
        ++checked;
        QCOMPARE(edit->width(), 50);
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        const int room = contents.width() - 2 * 2;
        const int needed = edit->fontMetrics().horizontalAdvance(gravity) + 1;
        if (needed > room || edit->fontMetrics().height() > contents.height())
            misfits << QStringLiteral("%1: %2 px in %3").arg(name_of(edit)).arg(needed).arg(room);
    }
    QVERIFY(checked > 0);
    QVERIFY2(report(misfits, "\"9.80665\" clipped in"), "the default gravity is clipped (listed above)");
}

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
