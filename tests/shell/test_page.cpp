// SPDX-License-Identifier: GPL-3.0-or-later
// The guard, and the page framework's pendulum selector and number edit, on
// plain widgets.
#include "shell/guard.h"
#include "shell/page.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <new>
#include <vector>

class TestPage : public QObject {
    Q_OBJECT

private slots:
    // The guard turns what escapes a handler into one message and lets
    // nothing through; a fault flag raised before the handler is not its own.
    void the_guard_reports_what_escapes() {
        QStringList messages;
        ErrorReporter previous = set_error_reporter([&](const QString& m) { messages << m; });
        volatile double zero = 0.0;
        volatile double quotient = 1.0 / zero;  // raised outside any handler
        (void)quotient;
        guarded([] { check_fp_errors(); });
        guarded([] { throw ConversionError(QStringLiteral("'x' は整数ではありません").toStdString()); });
        guarded([] { throw std::bad_alloc(); });
        guarded([] { throw 42; });
        guarded([&] {
            volatile double inside = 1.0 / zero;
            (void)inside;
            check_fp_errors();
        });
        set_error_reporter(std::move(previous));
        QCOMPARE(messages, (QStringList{QStringLiteral("'x' は整数ではありません"), QStringLiteral("Out of memory"),
                                        QString(), QStringLiteral("0 による浮動小数点数除算")}));
    }

    void the_selector_lists_every_pendulum_and_all() {
        QComboBox selector;
        selector.addItem(QStringLiteral("pendulum #1"));
        QSignalSpy chosen(&selector, &QComboBox::activated);
        page::refill_selector(&selector, 3);
        QCOMPARE(selector.count(), 4);
        QCOMPARE(selector.itemText(0), QStringLiteral("pendulum #1"));
        QCOMPARE(selector.itemText(2), QStringLiteral("pendulum #3"));
        QCOMPARE(selector.itemText(3), QStringLiteral("pendulum #*"));
        QCOMPARE(selector.currentIndex(), 0);
        QCOMPARE(chosen.count(), 0);  // a refill is not the user's choice
        page::refill_selector(&selector, 1);
        QCOMPARE(selector.count(), 2);
        QCOMPARE(selector.itemText(1), QStringLiteral("pendulum #*"));
    }

    void a_value_goes_to_the_selected_pendulum_or_to_all() {
        QComboBox selector;
        page::refill_selector(&selector, 3);
        std::vector<double> field{1, 2, 3};
        selector.setCurrentIndex(1);
        page::store_selected(&selector, 3, field.data(), 9);
        QCOMPARE(field, (std::vector<double>{1, 9, 3}));
        selector.setCurrentIndex(3);
        page::store_selected(&selector, 3, field.data(), 5);
        QCOMPARE(field, (std::vector<double>{5, 5, 5}));
        // Nothing selected: nothing written, neither the entries nor around
        // them.
        selector.setCurrentIndex(-1);
        std::vector<double> padded{0, 5, 5, 5, 0};
        page::store_selected(&selector, 3, padded.data() + 1, 7);
        QCOMPARE(padded, (std::vector<double>{0, 5, 5, 5, 0}));
        QVERIFY(!page::selected(&selector, 3));
    }

    // Below 1 the edit shows the current number again; above the bound the
    // error names the text and the range and the edit shows the current
    // number again; a text that is not an integer stays.
    void the_number_edit_refuses_less_than_one_and_more_than_most() {
        QLineEdit edit;
        edit.setText(QStringLiteral("4"));
        QCOMPARE(page::read_number(&edit, 6, 1000), std::optional<int>(4));
        edit.setText(QStringLiteral("1000"));
        QCOMPARE(page::read_number(&edit, 6, 1000), std::optional<int>(1000));
        for (const char* refused : {"0", "-3"}) {
            edit.setText(QString::fromLatin1(refused));
            QCOMPARE(page::read_number(&edit, 6, 1000), std::optional<int>());
            QCOMPARE(edit.text(), QStringLiteral("6"));
        }
        edit.setText(QStringLiteral("2.5"));
        QVERIFY_THROWS_EXCEPTION(ConversionError, page::read_number(&edit, 6, 1000));
        QCOMPARE(edit.text(), QStringLiteral("2.5"));
        edit.setText(QStringLiteral("1001"));
        try {
            page::read_number(&edit, 6, 1000);
            QFAIL("1001 was taken");
        } catch (const std::range_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'1001' は 1 から 1000 までの範囲にありません"));
        }
        QCOMPARE(edit.text(), QStringLiteral("6"));
    }
};

QTEST_MAIN(TestPage)
#include "test_page.moc"
