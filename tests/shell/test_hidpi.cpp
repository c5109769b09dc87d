// SPDX-License-Identifier: GPL-3.0-or-later
// On a screen of device pixel ratio 2 (the test runs with QT_SCALE_FACTOR=2)
// the pages draw in logical pixels on a picture of twice the resolution.
#include "shell/gui_test_support.h"

class TestHiDpi : public QObject {
    Q_OBJECT

private slots:
    void pictures_have_the_screens_resolution() {
        ErrorRecorder errors;
        auto w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(450, 450));
        QVERIFY(w);
        QCOMPARE(w->devicePixelRatioF(), 2.0);
        const QImage picture = w->Image_DP->picture();
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.size(), QSize(900, 900));
        // The same geometry as at ratio 1: rod 1 up from (225, 225) to
        // (225, 112), rod 2 left to (112, 112), in logical pixels.
        QCOMPARE(w->dp.system.pivot_pos.x, 225.0);
        QVERIFY(is_black(picture, 2 * 225, 2 * 170));
        QVERIFY(is_black(picture, 2 * 170, 2 * 112));
        QVERIFY(is_white(picture, 2 * 300, 2 * 300));
        QVERIFY(errors.messages.isEmpty());
    }
};

QTEST_MAIN(TestHiDpi)
#include "test_hidpi.moc"
