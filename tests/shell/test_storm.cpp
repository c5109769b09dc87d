// SPDX-License-Identifier: GPL-3.0-or-later
// A careless user, many thousand times over: random texts into every edit
// with Return, clicks on every button, every item of every combo box, the
// mouse over and beside the pictures with every button, the window resized
// down to a pixel and back, tabs switched, ticks of every page. After every
// event the window must still be whole: every error box carried one of the
// system's messages, every start button tells the truth about its timer, the
// variable pages' selectors match their number, and no state holds a NaN or an
// infinity. Seeded and reproducible: ONDIVAR_STORM_SEED and
// ONDIVAR_STORM_EVENTS choose the run; a failure names the seed and the event.
#include "shell/gui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Text that is not a number reads as 0 instead of the fallback, and an event count of 0 or less
// leaves the loop in storm() unrun.
int from_environment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Every message the system shows.
bool is_system_message(const QString& m) {
    // Built once and anchored at both ends, so extra text around a known message fails. The inner
    // group holds the messages that may be followed by a line giving the time of the stop, and
    // after that by a line of advice. The dot also matches line breaks, so quoted input cannot
    // hide a message from the pattern.
    static const QRegularExpression known(QStringLiteral(
        "^('.*' は浮動小数点数ではありません|'.*' は整数ではありません|不正な浮動小数点数演算命令|"
        "(0 による浮動小数点数除算|浮動小数点数のオーバーフロー|不正な浮動小数点数演算命令|"
        "t = [^ ]+ で刻み幅が小さくなりすぎました|t = [^ ]+ で 1 ステップの刻みの数が 100000 を超えました)"
        "(\\n時刻 [^ ]+ からの刻みで止まりました(\\n刻み幅を小さくするか[^\\n]*)?)?|"
        "'[^']*' は 1 から [0-9]+ までの範囲にありません|"
        "[0-9]+ 個の振り子に足りるメモリがありません|"
        "Out of memory)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return known.match(m).hasMatch();
}

}  // namespace

// All the helpers draw from the one generator, so adding, removing or reordering a single draw
// changes every later event of a given seed.
class TestStorm : public QObject {
    Q_OBJECT

    std::mt19937 random_;
    // Gives 0 to below - 1, both included; below must be at least 1, or the distribution's range
    // is empty.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    template <class T>
    const T& any(const std::vector<T>& items) {
        // The list must not be empty. The result refers into it, so a caller passing a temporary
        // has to copy the item within the same expression.
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

    // Mostly one of those the user sees now, now and then any.
    template <class W>
    W* in_view(const std::vector<W*>& all) {
        // In 85 of 100 calls the choice is among visible widgets. When none is visible it falls
        // through to the whole list, so there is still a result.
        if (pick(100) < 85) {
            std::vector<W*> shown;
            for (W* widget : all)
                if (widget->isVisible()) shown.push_back(widget);
            if (!shown.empty()) return any(shown);
        }
        return any(all);
    }

    QString any_text(bool integer) {
        // Besides plain numbers, these reach the edges of parsing: 1e-320 is subnormal, 1e400 and
        // the 400 nines are beyond a double, and others have spaces, a comma, a full-width digit
        // or no digits.
        static const std::vector<QString> texts = {
            "0", "1", "-1", "0.5", "2", "10", "-0", "1e-320", "1e-300", "1e300", "1e308", "-1e308", "1e400",
            "nan", "inf", "-inf", " 3 ", "1,5", "1.5.2", "abc", "", " ", "+", "e5", ".5", "5.", "0x10",
            "9.80665", "0.01", "100", "1e6", "振り子", "３", QString(400, QChar(u'9')), "1e-5", "-3.5",
        };
        // Only a third of the integer edits' texts come from here; the rest come from the general
        // list, so those edits also meet fractions and words.
        if (integer && pick(3) == 0) {
            // Mostly small numbers of pendulums; now and then a large or an
            // impossible one.
            const int roll = pick(20);
            // pick(18) - 5 runs from -5 to 12, so 6 of the 18 values are below 1.
            if (roll < 16) return QString::number(pick(18) - 5);
            if (roll < 19) return QString::number(pick(300) + 1);
            // The middle two are the ends of a 32-bit int, and the last lies beyond it.
            return any(std::vector<QString>{"100000", "2147483647", "-2147483648", "99999999999"});
        }
        return any(texts);
    }

private slots:
    void storm() {
        const int seed = from_environment("ONDIVAR_STORM_SEED", 20261222);
        const int events = from_environment("ONDIVAR_STORM_EVENTS", 20000);
        // Seeded before the first draw, so the same seed replays the same choices as long as the
        // window responds alike; in_view() depends on what is visible.
        random_.seed(static_cast<unsigned>(seed));

        ErrorRecorder errors;
        TForm_Ondivar w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::vector<page::PageBase*> pages = pages_of(w);
        // The widgets are gathered once, so the pointers in these lists are good only while the
        // window keeps the same edits, combo boxes and buttons.
        const std::vector<QLineEdit*> edits = [&] {
            const QList<QLineEdit*> all = w.findChildren<QLineEdit*>();
            return std::vector<QLineEdit*>(all.begin(), all.end());
        }();
        const std::vector<QComboBox*> combos = [&] {
            const QList<QComboBox*> all = w.findChildren<QComboBox*>();
            return std::vector<QComboBox*>(all.begin(), all.end());
        }();
        const std::vector<QPushButton*> buttons = [&] {
            const QList<QPushButton*> all = w.findChildren<QPushButton*>();
            return std::vector<QPushButton*>(all.begin(), all.end());
        }();
        const Qt::MouseButton mouse_buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};

        for (int event = 0; event < events; ++event) {
            QString what;
            // The limits below are running sums of the weights: a roll of 47 is a combo box, 48 to
            // 72 the mouse, 73 and 74 a resize, and 83 to 99 ticks.
            const int roll = pick(100);
            // Weights: edits 30, buttons 10, combo boxes 8, mouse 25, resizes 2,
            // tabs 5, views 3, ticks 17. Edits and buttons are mostly those in
            // view, as a user's are.
            const int kind = roll < 30 ? 0 : roll < 40 ? 2 : roll < 48 ? 3 : roll < 73 ? 4 : roll < 75 ? 6 : roll < 80 ? 7 : roll < 83 ? 8 : 9;
            switch (kind) {
                case 0: {
                    QLineEdit* edit = in_view(edits);
                    const QString text = any_text(edit->objectName().endsWith("Number") ||
                                                  edit->objectName().endsWith("Wait"));
                    what = QStringLiteral("commit '%1' in %2").arg(text.left(20), edit->objectName());
                    bool typable = true;  // the test's keyboard types ASCII only
                    for (QChar ch : text) typable = typable && ch.unicode() < 128;
                    if (typable) {
                        commit(edit, text);
                    } else {
                        bring_to_front(edit);
                        edit->setText(text);
                        QTest::keyClick(edit, Qt::Key_Return);
                    }
                    break;
                }
                case 2: {
                    QPushButton* button = in_view(buttons);
                    what = QStringLiteral("click %1").arg(button->objectName());
                    bring_to_front(button);
                    QTest::mouseClick(button, Qt::LeftButton);
                    break;
                }
                case 3: {
                    QComboBox* combo = any(combos);
                    // With 3 items, pick(4) - 1 gives -1 to 2, where -1 means no selection; an
                    // empty box gets -1 too.
                    const int item = combo->count() ? pick(combo->count() + 1) - 1 : -1;
                    what = QStringLiteral("choose item %1 of %2").arg(item).arg(combo->objectName());
                    combo->setCurrentIndex(item);
                    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it
                    // is sent by hand once the new index is in place.
                    emit combo->activated(item);
                    break;
                }
                case 4: {
                    page::PageBase* p = any(pages);
                    ImageView* image = p->controls().image;
                    // Reaches 50 pixels past each edge: a width of 160 gives x from -50 to 209.
                    // The added 100 also keeps the range valid for an image of no width.
                    const QPoint at(pick(image->width() + 100) - 50, pick(image->height() + 100) - 50);
                    const Qt::MouseButton button = mouse_buttons[pick(3)];
                    // Press, move and release are drawn independently, so a release may come
                    // without a press, or two presses in a row.
                    const int action = pick(3);
                    what = QStringLiteral("mouse %1 %2 at (%3, %4) on %5")
                               .arg(action)
                               .arg(int(button))
                               .arg(at.x())
                               .arg(at.y())
                               .arg(image->objectName());
                    if (action == 0)
                        QTest::mousePress(image, button, {}, at);
                    else if (action == 1)
                        QTest::mouseMove(image, at);
                    else
                        QTest::mouseRelease(image, button, {}, at);
                    break;
                }
                case 6: {
                    const QSize size = pick(4) == 0 ? QSize(1, 1) : QSize(pick(900) + 1, pick(700) + 1);
                    what = QStringLiteral("resize to %1 x %2").arg(size.width()).arg(size.height());
                    w.resize(size);
                    // Lets pending layout and paint events run at the new size before the checks
                    // below.
                    QCoreApplication::processEvents();
                    break;
                }
                case 7: {
                    const int tab = pick(w.PageControl_Ondivar->count());
                    what = QStringLiteral("tab %1").arg(tab);
                    w.PageControl_Ondivar->setCurrentIndex(tab);
                    QCoreApplication::processEvents();
                    break;
                }
                case 8: {
                    page::PageBase* p = any(pages);
                    what = QStringLiteral("views of %1").arg(p->controls().image->objectName());
                    (pick(2) ? w.views_of(p).energy_view : w.views_of(p).trail_view)->toggle();
                    break;
                }
                default: {
                    page::PageBase* p = any(pages);
                    what = QStringLiteral("ticks of %1").arg(p->controls().image->objectName());
                    // Counts down to 0 inclusive, giving 1 to 5 ticks, whether or not the page's
                    // timer is running.
                    for (int i = pick(5); i >= 0; --i) p->run_tick();
                    break;
                }
            }
            // An open popup takes mouse and keyboard input, so one left open would swallow the
            // next event.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

            const QString where = QStringLiteral("seed %1, event %2: %3").arg(seed).arg(event).arg(what);
            for (const QString& m : errors.messages)
                QVERIFY2(is_system_message(m), qPrintable(where + QStringLiteral(" showed '%1'").arg(m)));
            // Emptied after each event, so that a message is blamed on the event that caused it.
            errors.messages.clear();
            for (page::PageBase* p : pages) {
                const page::Controls& c = p->controls();
                // Comparing the two truths catches both mistakes: a running timer under another
                // caption, and a stopped one under this caption.
                QVERIFY2((c.start_button->text() == QStringLiteral("Disactive")) == p->timer()->isActive(),
                         qPrintable(where + " left " + c.start_button->objectName() + " wrong"));
                // Pages without a selector skip this. For 3 pendulums the selector must have 4
                // items and the state 6 values.
                if (c.selector) {
                    QVERIFY2(c.selector->count() == p->pendulum_count() + 1,
                             qPrintable(where + " left " + c.selector->objectName() + " unlike its number"));
                    QVERIFY2(p->dimension() == 2 * p->pendulum_count(), qPrintable(where));
                }
                // Pointer and dimension are read anew after each event, since an event may have
                // changed the number of pendulums.
                const double* state = p->current_state();
                for (int i = 0; i < p->dimension(); ++i)
                    QVERIFY2(std::isfinite(state[i]),
                             qPrintable(where + QStringLiteral(" stored %1 in a state").arg(state[i])));
            }
        }
    }
};

QTEST_MAIN(TestStorm)
#include "test_storm.moc"
