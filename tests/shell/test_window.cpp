// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a whole: its tabs, the About page, every edit bound through
// the guard, and pages that run independently of the tab in front.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSet>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

// Drives the real form through widget events and checks what a user would see, with Qt Test
// running each private slot as a separate test. A slot builds its own TForm_Ondivar, so no page
// state passes from one test to the next, but the global Form_Ondivar and the working directory
// belong to the process and are checked or restored around each use. Where messages matter, an
// ErrorRecorder is created before the form, so it also catches what construction reports. Tests
// that need focus or layout wait for the window system first.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void tabs_and_start_up() {
        ErrorRecorder errors;
        {
            // Built and destroyed in its own scope, so the null check below tests that destruction
            // clears the global pointer, and the next form tests that construction sets it.
            TForm_Ondivar closed;
        }
        QCOMPARE(Form_Ondivar, nullptr);
        TForm_Ondivar w;
        QCOMPARE(Form_Ondivar, &w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Ondivar"));
        QCOMPARE(w.size(), QSize(696, 480));
        QCOMPARE(w.pos(), QPoint(190, 110));
        const QStringList captions = {"About",
                                      "Double Pendulum",
                                      "Double Rigid Pendulum",
                                      "Parallel-Quadruple Pendulum",
                                      "Parallel-Multiple Pendulum",
                                      "Multiple Pendulum",
                                      "Multiple Rigid Pendulum"};
        QCOMPARE(w.PageControl_Ondivar->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i) QCOMPARE(w.PageControl_Ondivar->tabText(i), captions[i]);
        // The start tab is not the first one: "About" has index 0, yet the double pendulum page
        // must be in front.
        QCOMPARE(w.PageControl_Ondivar->currentWidget(), w.TabSheet_DP);
        for (page::PageBase* page : pages_of(w)) {
            QTimer* timer = page->timer();
            QVERIFY(!timer->isActive());
            QCOMPARE(timer->interval(), 10);
        }
        QVERIFY(errors.messages.isEmpty());
    }

    // Commits "abc" in every edit of the simulation pages: each reports
    // exactly one conversion error naming the text, so every edit is bound
    // and guarded.
    void every_edit_is_bound_and_guarded() {
        ErrorRecorder errors;
        TForm_Ondivar w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<QLineEdit*> edits;
        for (QWidget* page :
             {w.TabSheet_DP, w.TabSheet_DRP, w.TabSheet_SQRP, w.TabSheet_SMRP, w.TabSheet1, w.TabSheet_CMRP})
            for (QLineEdit* edit : page->findChildren<QLineEdit*>())
                if (!qobject_cast<QComboBox*>(edit->parentWidget())) edits << edit;  // not a selector's own
        // The total is 112. Only the sum is compared, so an edit added to any page must be added
        // to its term here, in the order of the page list above.
        QCOMPARE(edits.size(), 20 + 24 + 17 + 18 + 15 + 18);
        // The parallel pages' hinge tabs take input once "pendulum #*" is chosen.
        for (QComboBox* selector : {w.ComboBox_SQRPi, w.ComboBox_SMRPi}) {
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the
            // user, so the signal is emitted by hand to make the form react. The last entry is the
            // "pendulum #*" one.
            selector->setCurrentIndex(selector->count() - 1);
            emit selector->activated(selector->count() - 1);
        }
        for (QLineEdit* edit : edits) {
            // Cleared for each edit, so that the comparison below sees the messages of this commit
            // alone.
            errors.messages.clear();
            commit(edit, QStringLiteral("abc"));
            const QString expected = edit->objectName().endsWith("Wait") || edit->objectName().endsWith("Number")
                                         ? integer_error("abc")
                                         : real_error("abc");
            // The whole list is compared: no message, a second one or one of the wrong kind fails,
            // and the edit's name is printed.
            QVERIFY2(errors.messages == QStringList{expected}, qPrintable(edit->objectName()));
        }
    }

    void about_shows_the_working_directory_document() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("About.html"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>Local notes for the class</p></body></html>");
        file.close();
        const QString previous = QDir::currentPath();
        // The form must read About.html while it is constructed, since the directory is put back
        // before the text is checked. Restoring it at once keeps later tests, and the removal of
        // the temporary directory, unaffected.
        QDir::setCurrent(dir.path());
        TForm_Ondivar w;
        QDir::setCurrent(previous);
        QVERIFY(w.TextBrowser_About->toPlainText().contains("Local notes for the class"));
    }

    void about_falls_back_to_the_built_in_copy() {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The new temporary directory is empty, so no About.html can be found there.
        QDir::setCurrent(dir.path());
        TForm_Ondivar w;
        QDir::setCurrent(previous);
        const QString text = w.TextBrowser_About->toPlainText();
        QVERIFY(text.contains("The working directory has no About.html"));
        QVERIFY(text.contains("Double Rigid Pendulum"));
    }

    void pages_run_whatever_tab_is_in_front() {
        ErrorRecorder errors;
        auto w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(400, 400));
        QVERIFY(w);
        QTest::mouseClick(w->Button_DPAnim, Qt::LeftButton);
        QTest::mouseClick(w->Button_DRPAnim, Qt::LeftButton);
        // With About in front neither running page is visible, so the counts awaited next have to
        // rise on hidden pages. QTRY_VERIFY runs the event loop, which the timers need to fire.
        w->PageControl_Ondivar->setCurrentWidget(w->TabSheet_About);
        QTRY_VERIFY(w->dp.system.count > 3 && w->drp.system.count > 3);
        QVERIFY(w->dp.Timer_DP->isActive());
        w->PageControl_Ondivar->setCurrentWidget(w->TabSheet_DP);
        QVERIFY(w->dp.Timer_DP->isActive());
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Disactive"));
        QVERIFY(errors.messages.isEmpty());
    }

    // A resize replaces the page's bitmap with one of the panel's size; the
    // control strip keeps its width.
    void resizing_replaces_the_bitmaps() {
        auto w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(300, 300));
        QVERIFY(w);
        QCOMPARE(w->dp.bitmap.size(), QSize(300, 300));
        QCOMPARE(w->Image_DP->picture().size(), QSize(300, 300));
        QCOMPARE(w->Panel_DPControl->width(), 238);
        // The strip stays 238 wide, so the picture takes the whole growth: 300 + 100 by 300 + 50
        // gives 400 x 350. The new layout may arrive through later events, hence the retrying
        // comparison.
        w->resize(w->size() + QSize(100, 50));
        QTRY_COMPARE(w->dp.bitmap.size(), QSize(400, 350));
        QCOMPARE(w->Panel_DPControl->width(), 238);
        // The pivot follows the new bitmap: half of the width 400 is 200.
        QCOMPARE(w->dp.system.pivot_pos.x, 200.0);
    }

    // On every page Tab walks from the start button through every button,
    // combo box, tab bar and edit in view on the control strip, and Return
    // commits the edit that has the focus.
    void the_keyboard_reaches_every_control() {
        ErrorRecorder errors;
        TForm_Ondivar w;
        w.show();
        w.activateWindow();
        // Without an active window QApplication::focusWidget() can be null, and the key clicks
        // below need a widget to go to.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (page::PageBase* page : pages_of(w)) {
            // Only widgets on the tab in front count as visible, so each page is raised before its
            // controls are collected.
            bring_to_front(page->controls().image);
            QWidget* strip = page->controls().start_button->parentWidget();
            QSet<QWidget*> wanted;
            for (QWidget* control : strip->findChildren<QWidget*>()) {
                // A selector's own edit takes the keys through its selector.
                const bool own_edit = qobject_cast<QComboBox*>(control->parentWidget()) != nullptr;
                const bool interactive = (qobject_cast<QLineEdit*>(control) && !own_edit) ||
                                         qobject_cast<QPushButton*>(control) || qobject_cast<QComboBox*>(control);
                if (interactive && control->isVisible() && control->isEnabled()) wanted.insert(control);
            }
            page->controls().start_button->setFocus();
            QSet<QWidget*> reached;
            for (int i = 0; i < 120; ++i) {
                // Recorded before the key is sent, so the start button itself counts as reached.
                // The walk may leave the strip and come round again; the set absorbs repeats, and
                // 120 presses must be enough to pass every stop.
                reached.insert(QApplication::focusWidget());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QStringList missed;
            for (QWidget* control : wanted)
                if (!reached.contains(control)) missed << control->objectName();
            QVERIFY2(missed.isEmpty(), qPrintable(strip->objectName() + ": " + missed.join(", ")));
        }
        w.dp.controls().gravity->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The recorder has run since the start of the test, so an additional message from the Tab
        // walk would fail this too.
        QCOMPARE(errors.messages.size(), 1);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
