// SPDX-License-Identifier: GPL-3.0-or-later
// The edits' text conversions.
#include "shell/conversions.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

// Checks that text_to_real, text_to_integer and real_to_text agree on which texts are numbers and
// how numbers are written. Each _data slot fills a table that Qt Test feeds row by row to the slot
// of the same name, and a rejected row must end in a ConversionError with the exact Japanese
// message. The conversions follow QLocale's default, a state shared by the whole process, so the C
// locale is set before the first test and put back after the one that changes it.
class TestConversions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void text_to_real_accepts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "10" << 10.0;
        QTest::newRow("fraction") << "9.80665" << 9.80665;
        QTest::newRow("blanks around") << "  -0.5 \t" << -0.5;
        QTest::newRow("plus sign") << "+2" << 2.0;
        QTest::newRow("leading point") << ".25" << 0.25;
        QTest::newRow("trailing point") << "3." << 3.0;
        QTest::newRow("exponent") << "1.5e-3" << 1.5e-3;
        QTest::newRow("capital exponent") << "2E20" << 2e20;
        QTest::newRow("largest double") << "1.7976931348623157e308" << std::numeric_limits<double>::max();
        // Too small a value is accepted as zero, while too large a one such as 1e309 is among the
        // rejected texts.
        QTest::newRow("underflows to zero") << "1e-400" << 0.0;
    }
    void text_to_real_accepts() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE on doubles allows a relative error of about 1e-12, but against an expected 0.0
        // that leaves no room: the underflow row needs exactly zero.
        QCOMPARE(text_to_real(text), value);
    }

    void text_to_real_rejects_data() {
        QTest::addColumn<QString>("text");
        for (const char* t : {"abc", "", " ", "1.2.3", "1e", "e5", "0x10", "inf", "nan", "1,5", "1 5", "--1",
                              "1e309", "-1e400", "1\n"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void text_to_real_rejects() {
        QFETCH(QString, text);
        try {
            text_to_real(text);
            QFAIL("accepted");
        } catch (const ConversionError& e) {
            // The message quotes the text as typed, with its blanks and newline still in it.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' は浮動小数点数ではありません").arg(text));
        }
    }

    void the_locale_decides_the_separator() {
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(text_to_real(QStringLiteral("0,5")), 0.5);
        // The point is the group separator in German, so 0.5 must be refused, not taken as a half
        // or as 5.
        QVERIFY_THROWS_EXCEPTION(ConversionError, text_to_real(QStringLiteral("0.5")));
        // The :: is needed because the slot real_to_text hides the free function inside this
        // class.
        QCOMPARE(::real_to_text(9.80665), QStringLiteral("9,80665"));
        QLocale::setDefault(QLocale::c());
    }

    void text_to_integer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "10" << true << 10;
        QTest::newRow("signed, blanks") << " -3 " << true << -3;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << std::numeric_limits<int>::min();
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("text") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // Blanks around a number are dropped, but a newline is not counted as one of them.
        QTest::newRow("trailing newline") << "5\n" << false << 0;
        QTest::newRow("blanks, then newline") << " 7\n" << false << 0;
    }
    void text_to_integer() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok) {
            QCOMPARE(::text_to_integer(text), value);
            return;
        }
        try {
            ::text_to_integer(text);
            QFAIL("accepted");
        } catch (const ConversionError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' は整数ではありません").arg(text));
        }
    }

    void real_to_text_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << "1";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("gravity") << 9.80665 << "9.80665";
        // Leading zeros do not count towards the 15 significant digits, hence 16 decimals here.
        QTest::newRow("twelfth") << 1.0 / 12 << "0.0833333333333333";
        QTest::newRow("5/12") << 0.4166666666666667 << "0.416666666666667";
        QTest::newRow("sqrt(2)/4") << 0.3535533905932738 << "0.353553390593274";
        QTest::newRow("45 degrees") << 0.7853981633974483 * 180.0 * (1.0 / 3.141592653589793) << "45";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("large") << 1e20 << "1E20";
        QTest::newRow("small") << 1e-5 << "1E-5";
        QTest::newRow("small fraction") << 1.5e-7 << "1.5E-7";
        QTest::newRow("limit of plain") << 123456789012345.0 << "123456789012345";
        // Plain rounding to 15 digits would give 1.79769313486232E308, which is above the largest
        // double, so the last digit stays 1.
        QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.79769313486231E308";
        QTest::newRow("most negative") << -std::numeric_limits<double>::max() << "-1.79769313486231E308";
    }
    void real_to_text() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(::real_to_text(value), text);
        // The text is compared with its own value, not with the original, since 15 digits may have
        // lost the last bits.
        QCOMPARE(text_to_real(text), std::stod(text.toStdString()));  // reads back
    }

    // 15 digits rounded up would leave the range of a double at its top end:
    // the largest doubles still read back, to 15 significant digits.
    void largest_reals_read_back_data() {
        QTest::addColumn<double>("value");
        const double largest = std::numeric_limits<double>::max();
        QTest::newRow("largest") << largest;
        QTest::newRow("most negative") << -largest;
        QTest::newRow("next below the largest") << std::nextafter(largest, 0.0);
        // This is the midpoint between the 15-digit neighbours ending in 231 and 232; the double
        // just below it rounds down in the ordinary way.
        QTest::newRow("lowest that rounds up") << 1.797693134862315e308;
        QTest::newRow("highest that rounds down") << std::nextafter(1.797693134862315e308, 0.0);
    }
    void largest_reals_read_back() {
        QFETCH(double, value);
        const double back = text_to_real(::real_to_text(value));
        // One unit in the 15th digit is about 5.6e-15 of the value here, so 1e-14 admits a text
        // cut down instead of rounded up.
        QVERIFY2(std::abs(back - value) <= 1e-14 * std::abs(value), qPrintable(::real_to_text(value)));
    }
};

QTEST_MAIN(TestConversions)
#include "test_conversions.moc"
