// SPDX-License-Identifier: GPL-3.0-or-later
// The window's remembered geometry and page, its page keys and its icon, on
// a plain window laid out as the program's: 696 x 480 at 190, 110, seven
// tabs, a page with tabs and an edit of its own, and a text browser; the
// language of the messages on the program's window. The settings live in a
// temporary folder.
#include "app/Unit_Ondivar.h"
#include "app/command_line.h"
#include "app/window_state.h"
#include "files/languages.h"
#include "messages/messages.h"
#include "shell/guard.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QPushButton>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

namespace {

// The order fixes the page numbers the tests below use: 0 is About, 1 the DP page, 3
// TabSheet_SQRP, 6 the last one. Each string becomes the page's object name as well as its tab
// text.
const char* const tab_names[] = {"TabSheet_About", "TabSheet_DP",  "TabSheet_DRP",  "TabSheet_SQRP",
                                 "TabSheet_SMRP",  "TabSheet1",    "TabSheet_CMRP"};

// Only window is owned here. The pointers name widgets in its Qt parent tree, which QMainWindow's
// destructor deletes, so none of them may be deleted by hand or used once the Window is gone.
struct Window {
    QMainWindow window;
    QTabWidget* pages = nullptr;
    QTextBrowser* about = nullptr;
    QTabWidget* inner = nullptr;  // on the DP page
    QLineEdit* edit = nullptr;    // on the inner tabs' first page
};

// As the form makes the window: its size, its place, the DP page in front.
std::unique_ptr<Window> make_window() {
    // Held by pointer because a QMainWindow can be neither copied nor moved.
    auto w = std::make_unique<Window>();
    w->window.resize(696, 480);
    w->window.move(190, 110);
    w->pages = new QTabWidget(&w->window);
    w->window.setCentralWidget(w->pages);
    for (const char* name : tab_names) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        // addTab hands the page to the tab widget, which is why the bare new above it needs no
        // parent.
        w->pages->addTab(page, QLatin1String(name));
    }
    // A layout built on a page becomes that page's, and the widgets added to it become the page's
    // children, so the browser and the inner tabs are created without a parent.
    auto* about_layout = new QVBoxLayout(w->pages->widget(0));
    w->about = new QTextBrowser;
    w->about->setHtml(QStringLiteral("<h1>About</h1><p>text</p>"));
    about_layout->addWidget(w->about);
    auto* dp_layout = new QVBoxLayout(w->pages->widget(1));
    w->inner = new QTabWidget;
    auto* misc = new QWidget;
    auto* misc_layout = new QVBoxLayout(misc);
    w->edit = new QLineEdit(QStringLiteral("9.80665"));
    misc_layout->addWidget(w->edit);
    w->inner->addTab(misc, QStringLiteral("miscellaneous"));
    w->inner->addTab(new QWidget, QStringLiteral("excitation"));
    dp_layout->addWidget(w->inner);
    // A QTabWidget shows its first page by default. Choosing page 1 lets a test tell the form's
    // own page, left alone, from a fall back to page 0.
    w->pages->setCurrentIndex(1);
    return w;
}

// Waits because the window system shows a window asynchronously. False means the wait ran out, so
// callers wrap it in QVERIFY.
bool shown(Window& w) {
    w.window.show();
    return QTest::qWaitForWindowExposed(&w.window);
}

}  // namespace

// Each test, and each row of a data test, starts with cleared settings and windows of its own.
// What the tests share is the settings folder, the error reporter and the process-wide state: the
// message language, Qt's translators and the icon theme.
class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first init(). The path has to be redirected before any QSettings object
    // is made, since setPath does not affect objects that already exist; otherwise init() would
    // clear the user's real settings.
    void initTestCase() {
        QVERIFY(settings_dir_.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    // set_error_reporter hands back the reporter it replaces. That one is kept in recorder_ while
    // the lambda collects every message in errors_.
    void init() {
        recorder_ = set_error_reporter([this](const QString& m) { errors_ << m; });
        // The QSettings object is a temporary, destroyed at the end of this statement, which
        // writes the cleared state out before the test opens its own.
        app::user_settings()->clear();
    }
    // The former reporter goes back first, because a failing QVERIFY2 returns at once and would
    // leave the lambda installed. A message no test expected fails the test here, so tests that
    // provoke one compare errors_ and then clear it.
    void cleanup() {
        set_error_reporter(std::move(recorder_));
        QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(u'\n')));
    }

    // No settings: the form's geometry exactly, the form's page; closing
    // writes the settings file under the user's configuration folder.
    void first_start_keeps_the_forms_geometry() {
        // QSettings builds the path as folder/organisation/application.conf under the path set in
        // initTestCase().
        const QString file = settings_dir_.filePath(QStringLiteral("ondivar/ondivar.conf"));
        // The clear() in init() may have left a file behind. Removing it makes the two exists()
        // checks below tell whether closing the window is what writes it.
        QFile::remove(file);
        auto w = make_window();
        app::remember_window_state(&w->window, w->pages);
        QVERIFY(shown(*w));
        QCOMPARE(w->window.size(), QSize(696, 480));
        QCOMPARE(w->window.pos(), QPoint(190, 110));
        QCOMPARE(w->pages->currentIndex(), 1);
        // Attaching the memory and showing the window must write nothing; the file may appear only
        // at the close.
        QVERIFY(!QFile::exists(file));
        w->window.close();
        QVERIFY(QFile::exists(file));
    }

    void remembers_geometry_and_page_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("maximised");
        // The rectangles are x, y, width, height: this one is at 40, 30 and is 740 by 540, larger
        // than the form's 696 by 480. The page number 6 is the last of the seven tabs.
        QTest::addRow("larger, up left, last page") << QRect(40, 30, 740, 540) << 6 << false;
        QTest::addRow("smaller, About") << QRect(250, 180, 520, 360) << 0 << false;
        QTest::addRow("form's place, parallel-multiple") << QRect(190, 110, 696, 480) << 4 << false;
        // The size under the maximised state must survive too: after the restart the window is
        // maximised, yet its normal geometry is still 600 by 420.
        QTest::addRow("maximised over a smaller size") << QRect(60, 70, 600, 420) << 3 << true;
    }
    void remembers_geometry_and_page() {
        QFETCH(QRect, geometry);
        QFETCH(int, page);
        QFETCH(bool, maximised);
        {
            // The first window lives in a block of its own, so it is closed and destroyed before
            // the second is made. The second can then know the geometry and page only from the
            // settings.
            auto w = make_window();
            app::remember_window_state(&w->window, w->pages);
            QVERIFY(shown(*w));
            w->window.move(geometry.topLeft());
            w->window.resize(geometry.size());
            w->pages->setCurrentIndex(page);
            // Maximising comes after the move and resize so that these become the normal geometry
            // beneath it. The state change is asynchronous, hence the retrying check.
            if (maximised) {
                w->window.showMaximized();
                QTRY_VERIFY(w->window.isMaximized());
            }
            // Lets pending move and resize events arrive before the close saves the geometry.
            QCoreApplication::processEvents();
            // Checks the set-up itself: if the window system had refused the size, the comparisons
            // after the restart would say nothing about the settings.
            QCOMPARE(w->window.normalGeometry().size(), geometry.size());
            w->window.close();
        }
        auto w = make_window();
        app::remember_window_state(&w->window, w->pages);
        // Checked before the window is shown, so the page has to be restored by
        // remember_window_state itself.
        QCOMPARE(w->pages->currentIndex(), page);
        QVERIFY(shown(*w));
        QCOMPARE(w->window.isMaximized(), maximised);
        // A maximised window's actual size depends on the screen, so only the size it would return
        // to is compared.
        if (maximised) {
            QCOMPARE(w->window.normalGeometry().size(), geometry.size());
        } else {
            QCOMPARE(w->window.size(), geometry.size());
            QCOMPARE(w->window.pos(), geometry.topLeft());
        }
    }

    // What the window cannot use leaves the form's geometry or page.
    void unusable_settings_change_nothing_data() {
        QTest::addColumn<QVariant>("geometry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("disable_page");
        // An invalid QVariant or an empty page name means that the key is not written at all, so
        // each row spoils one setting and leaves the other absent.
        QTest::addRow("not a geometry") << QVariant(QByteArray("not a geometry")) << QString() << false;
        QTest::addRow("a page that is gone") << QVariant() << QStringLiteral("TabSheet_Gone") << false;
        // TabSheet_SQRP is page 3, the one the test disables when disable_page is true.
        QTest::addRow("a page that is disabled") << QVariant() << QStringLiteral("TabSheet_SQRP") << true;
        // Pages are remembered by object name, not by index: "3" matches no name in tab_names, so
        // page 1 stays in front instead of page 3.
        QTest::addRow("a page named by a number") << QVariant() << QStringLiteral("3") << false;
    }
    void unusable_settings_change_nothing() {
        QFETCH(QVariant, geometry);
        QFETCH(QString, page);
        QFETCH(bool, disable_page);
        {
            // The block ends the QSettings object's life, which writes its values out before the
            // window reads them.
            const std::unique_ptr<QSettings> settings = app::user_settings();
            if (geometry.isValid()) settings->setValue(QStringLiteral("window/geometry"), geometry);
            if (!page.isEmpty()) settings->setValue(QStringLiteral("window/page"), page);
        }
        auto w = make_window();
        // Has to come before remember_window_state, which picks the page and must find this one
        // already disabled.
        if (disable_page) w->pages->setTabEnabled(3, false);
        app::remember_window_state(&w->window, w->pages);
        QVERIFY(shown(*w));
        QCOMPARE(w->window.size(), QSize(696, 480));
        QCOMPARE(w->window.pos(), QPoint(190, 110));
        QCOMPARE(w->pages->currentIndex(), 1);
    }

    // The Language submenu of every page: one choice for the window, which
    // the messages follow at once and the next start takes from the
    // settings; --language wins over it for its run and changes nothing
    // kept.
    void the_language_is_kept_across_a_restart() {
        // The rest of the test relies on Japanese being the language at the start, so that the
        // change to English can be seen.
        QCOMPARE(msg::language(), msg::Language::Japanese);
        {
            TForm_Ondivar window;
            // Ties the menu's choices to the settings. Without this call they are kept nowhere, as
            // the last block of this test checks.
            window.languages->use_settings(app::user_settings());
            for (page::PageBase* p : window.pages()) {
                QVERIFY(window.languages->entry(p, msg::Language::Japanese)->isChecked());
                QVERIFY(!window.languages->entry(p, msg::Language::English)->isChecked());
            }
            // Triggered on one page only; the loop below then finds the entries of all pages
            // changed together.
            window.languages->entry(&window.cmp, msg::Language::English)->trigger();
            QCOMPARE(msg::language(), msg::Language::English);
            for (page::PageBase* p : window.pages()) {
                QVERIFY(window.languages->entry(p, msg::Language::English)->isChecked());
                QVERIFY(!window.languages->entry(p, msg::Language::Japanese)->isChecked());
            }
            window.Edit_DPGravity->setText(QStringLiteral("abc"));
            // setText does not send returnPressed, so the signal is sent by hand to commit the
            // text as Enter would. The refused number produces a message whose wording shows the
            // language in use.
            emit window.Edit_DPGravity->returnPressed();
            QCOMPARE(errors_, QStringList{QStringLiteral("'abc' is not a number")});
            // The message was expected; left in the list it would make cleanup() fail the test.
            errors_.clear();
        }
        // The language is global to the process and outlives the window. Putting it back leaves
        // the settings as the only place English can come from.
        msg::set_language(msg::Language::Japanese);  // as a new process starts
        const QString ondivar = QStringLiteral("ondivar");
        QCOMPARE(app::starting_language({ondivar}, *app::user_settings()), msg::Language::English);
        // The option gives Japanese for this call, but the line after it asks again without the
        // option and must still get the saved English, as the second window's checked entry
        // confirms.
        QCOMPARE(app::starting_language({ondivar, "--language", "ja"}, *app::user_settings()),
                 msg::Language::Japanese);
        msg::set_language(app::starting_language({ondivar}, *app::user_settings()));
        {
            TForm_Ondivar window;
            window.languages->use_settings(app::user_settings());
            QVERIFY(window.languages->entry(&window.dp, msg::Language::English)->isChecked());
            window.languages->entry(&window.dp, msg::Language::Japanese)->trigger();
            window.Edit_DPGravity->setText(QStringLiteral("abc"));
            emit window.Edit_DPGravity->returnPressed();
            QCOMPARE(errors_, QStringList{QStringLiteral("'abc' は浮動小数点数ではありません")});
            errors_.clear();
        }
        // The second window's choice has replaced the English saved by the first.
        QCOMPARE(app::saved_language(*app::user_settings()), msg::Language::Japanese);
        // A window whose choices are kept nowhere (a test's) keeps none.
        {
            TForm_Ondivar window;
            window.languages->entry(&window.sqrp, msg::Language::English)->trigger();
        }
        // The window above left the process in English. Japanese is put back for the tests that
        // follow, while the saved value is read from the settings and does not depend on it.
        msg::set_language(msg::Language::Japanese);
        QCOMPARE(app::saved_language(*app::user_settings()), msg::Language::Japanese);
    }

    // With Japanese, Qt's words for a file that cannot be opened and for a
    // bad option come from Qt's own translations (when installed), its
    // buttons and its help do not; English takes them away.
    void qt_translates_only_the_words_of_messages() {
        // The test compares exact Japanese texts from Qt's own catalogue, so without that file it
        // is skipped rather than failed.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
            QSKIP("Qt's Japanese translations are not installed (qt6-translations-l10n)");
        // The error text is made when the open fails, so each call opens a new QFile to get the
        // wording of the translators installed at that moment.
        const auto missing = [] {
            QFile file(QStringLiteral("/nonexistent/folder/setup.json"));
            file.open(QIODevice::ReadOnly);
            return file.errorString();
        };
        // The button takes its text when the box is built, hence a new box for each call. The
        // temporary box lives to the end of the full expression, so its button is still there when
        // text() is read.
        const auto cancel = [] { return QDialogButtonBox(QDialogButtonBox::Cancel).buttons().first()->text(); };
        // Both texts are taken before any translator is installed; they are the reference for what
        // must change and what must not.
        const QString english_missing = missing();
        const QString english_cancel = cancel();
        QVERIFY(files::use_qt_translations(msg::Language::Japanese));
        QCOMPARE(missing(), QStringLiteral("そのようなファイルやディレクトリはありません"));
        // The lookup goes by context and source text, so the English string has to match Qt's own
        // exactly, with %1 left unfilled.
        QCOMPARE(QCoreApplication::translate("QCommandLineParser", "Unknown option '%1'."),
                 QStringLiteral("'%1' は未知のオプションです。"));
        QCOMPARE(cancel(), english_cancel);
        QCOMPARE(QCoreApplication::translate("QCommandLineParser", "Displays this help."),
                 QStringLiteral("Displays this help."));
        QVERIFY(files::use_qt_translations(msg::Language::English));
        QCOMPARE(missing(), english_missing);
    }

    void keys_cycle_the_pages_data() {
        QTest::addColumn<QString>("focus");  // tabs, edit, inner tabs, about
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("disabled");  // a page disabled, or -1
        QTest::addColumn<int>("expected");
        const int ctrl = Qt::ControlModifier;
        const int ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
        // Columns after the name: focus, start page, key, modifiers, disabled page, expected page.
        // Here page 1 goes to page 2; from page 6 the next row wraps to 0.
        QTest::addRow("Ctrl+Tab") << "tabs" << 1 << int(Qt::Key_Tab) << ctrl << -1 << 2;
        QTest::addRow("Ctrl+Tab wraps to About") << "tabs" << 6 << int(Qt::Key_Tab) << ctrl << -1 << 0;
        QTest::addRow("Ctrl+Shift+Tab as X11 sends it") << "tabs" << 2 << int(Qt::Key_Backtab) << ctrl_shift << -1
                                                       << 1;
        QTest::addRow("Ctrl+Shift+Tab as Tab") << "tabs" << 2 << int(Qt::Key_Tab) << ctrl_shift << -1 << 1;
        QTest::addRow("Ctrl+Shift+Tab wraps to the last") << "about" << 0 << int(Qt::Key_Backtab) << ctrl_shift
                                                         << -1 << 6;
        QTest::addRow("Ctrl+PgDown") << "tabs" << 3 << int(Qt::Key_PageDown) << ctrl << -1 << 4;
        QTest::addRow("Ctrl+PgDown wraps") << "tabs" << 6 << int(Qt::Key_PageDown) << ctrl << -1 << 0;
        QTest::addRow("Ctrl+PgUp") << "tabs" << 3 << int(Qt::Key_PageUp) << ctrl << -1 << 2;
        QTest::addRow("Ctrl+PgUp wraps") << "about" << 0 << int(Qt::Key_PageUp) << ctrl << -1 << 6;
        // Page 2 is disabled, so going forward from 1 lands on 3; the next row goes back from 3 to
        // 1.
        QTest::addRow("a disabled page is passed forward") << "tabs" << 1 << int(Qt::Key_Tab) << ctrl << 2 << 3;
        QTest::addRow("a disabled page is passed back") << "tabs" << 3 << int(Qt::Key_PageUp) << ctrl << 2 << 1;
        // Wrapping and passing combined: after 6 comes 0, which is disabled, so the result is 1.
        QTest::addRow("a disabled first page, wrapping") << "tabs" << 6 << int(Qt::Key_PageDown) << ctrl << 0 << 1;
        QTest::addRow("from an edit on a page's own tabs") << "edit" << 1 << int(Qt::Key_Tab) << ctrl << -1 << 2;
        QTest::addRow("from a page's own tab bar") << "inner tabs" << 1 << int(Qt::Key_PageDown) << ctrl << -1
                                                   << 2;
        QTest::addRow("back from a page's own tab bar") << "inner tabs" << 1 << int(Qt::Key_Backtab)
                                                        << ctrl_shift << -1 << 0;
        QTest::addRow("from the About text") << "about" << 0 << int(Qt::Key_Tab) << ctrl << -1 << 1;
        QTest::addRow("keypad PgUp") << "tabs" << 3 << int(Qt::Key_PageUp) << (ctrl | int(Qt::KeypadModifier)) << -1
                                     << 2;
        // Without Ctrl the key must leave the page alone: start and expected are both 1.
        QTest::addRow("Shift+Tab is not a page key") << "edit" << 1 << int(Qt::Key_Backtab)
                                                     << int(Qt::ShiftModifier) << -1 << 1;
    }
    void keys_cycle_the_pages() {
        QFETCH(QString, focus);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, disabled);
        QFETCH(int, expected);
        auto w = make_window();
        app::add_page_cycling(&w->window, w->pages);
        if (disabled >= 0) w->pages->setTabEnabled(disabled, false);
        w->pages->setCurrentIndex(start);
        QVERIFY(shown(*w));
        w->window.activateWindow();
        // Only an active window can hold the keyboard focus, so the focus check below would never
        // succeed without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w->window));
        // The target must lie on the page in front, or it could not take the focus: rows with
        // "edit" or "inner tabs" therefore start on page 1, and rows with "about" on page 0. Any
        // other word means the window's own tab bar.
        QWidget* target = focus == QLatin1String("edit")         ? static_cast<QWidget*>(w->edit)
                          : focus == QLatin1String("inner tabs") ? w->inner->tabBar()
                          : focus == QLatin1String("about")      ? static_cast<QWidget*>(w->about)
                                                                 : w->pages->tabBar();
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const QString edit_text = w->edit->text();
        QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->pages->currentIndex(), expected);
        // The keys belong to the window's pages only.
        QCOMPARE(w->inner->currentIndex(), 0);
        // The edit must not have taken the key as input either.
        QCOMPARE(w->edit->text(), edit_text);
    }

    // The key presses as the X server delivers them, native codes included
    // (the Tab key's code 23; its keysyms Tab and, with Shift,
    // ISO_Left_Tab; Ctrl and Shift in the state mask), to the widget with the
    // focus: Ctrl+Shift+Tab arrives as Backtab with Ctrl and Shift.
    void keys_as_x11_sends_them_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<uint>("scan");
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<uint>("state");
        QTest::addColumn<int>("expected");
        const int ctrl = Qt::ControlModifier;
        const int ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
        // The X protocol's bits for Shift and Control in an event's state; held together they give
        // 1 | 4 = 5.
        const uint shift_mask = 1, control_mask = 4;
        QTest::addRow("Ctrl+Shift+Tab, ISO_Left_Tab")
            << "tabs" << 2 << int(Qt::Key_Backtab) << ctrl_shift << 23u << 0xfe20u << (shift_mask | control_mask) << 1;
        QTest::addRow("Ctrl+Shift+Tab in an edit")
            << "edit" << 1 << int(Qt::Key_Backtab) << ctrl_shift << 23u << 0xfe20u << (shift_mask | control_mask) << 0;
        QTest::addRow("Ctrl+Shift+Tab on a page's own tab bar")
            << "inner tabs" << 1 << int(Qt::Key_Backtab) << ctrl_shift << 23u << 0xfe20u
            << (shift_mask | control_mask) << 0;
        QTest::addRow("Ctrl+Shift+Tab wraps") << "about" << 0 << int(Qt::Key_Backtab) << ctrl_shift << 23u << 0xfe20u
                                              << (shift_mask | control_mask) << 6;
        QTest::addRow("Ctrl+Tab, Tab") << "tabs" << 2 << int(Qt::Key_Tab) << ctrl << 23u << 0xff09u << control_mask
                                       << 3;
        QTest::addRow("Ctrl+PgUp, Prior") << "edit" << 1 << int(Qt::Key_PageUp) << ctrl << 112u << 0xff55u
                                          << control_mask << 0;
        QTest::addRow("Ctrl+PgDown, Next") << "tabs" << 6 << int(Qt::Key_PageDown) << ctrl << 117u << 0xff56u
                                           << control_mask << 0;
    }
    void keys_as_x11_sends_them() {
        QFETCH(QString, focus);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(uint, scan);
        QFETCH(uint, keysym);
        QFETCH(uint, state);
        QFETCH(int, expected);
        auto w = make_window();
        app::add_page_cycling(&w->window, w->pages);
        w->pages->setCurrentIndex(start);
        QVERIFY(shown(*w));
        QWidget* target = focus == QLatin1String("edit")         ? static_cast<QWidget*>(w->edit)
                          : focus == QLatin1String("inner tabs") ? w->inner->tabBar()
                          : focus == QLatin1String("about")      ? static_cast<QWidget*>(w->about)
                                                                 : w->pages->tabBar();
        const QString edit_text = w->edit->text();
        // The event is built by hand because QTest::keyClick has no way to pass native codes. It
        // is sent straight to the target, so the window need not be active. The release is sent as
        // well and must not turn a second page: Ctrl+Tab from page 2 has to end on 3, not 4.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), scan, keysym, state);
            QApplication::sendEvent(target, &event);
        }
        QCOMPARE(w->pages->currentIndex(), expected);
        QCOMPARE(w->inner->currentIndex(), 0);
        QCOMPARE(w->edit->text(), edit_text);
    }

    // Without the icon in the theme, the built-in picture: the double
    // pendulum's lower bob is red; the theme's stand-in below is pure green.
    void icon_falls_back_to_the_built_in_one() {
        // Pointing the search at an empty folder keeps an icon installed on the machine from being
        // found in place of the built-in one.
        QIcon::setThemeSearchPaths({empty_theme_dir_.path()});
        QIcon::setThemeName(QStringLiteral("nothing"));
        const QIcon icon = app::application_icon();
        QVERIFY(!icon.isNull());
        const QImage picture = icon.pixmap(QSize(128, 128)).toImage();
        QVERIFY(!picture.isNull());
        // The point is scaled because the pixmap may come in another size than asked for: at 128
        // pixels it is 88, 96 and at 256 it is 176, 192.
        const QColor bob = picture.pixelColor(picture.width() * 88 / 128, picture.height() * 96 / 128);
        // Red has to lead green and blue by more than 60 rather than match an exact colour, which
        // leaves room for shading; the pixel must also be fully opaque.
        QVERIFY2(bob.red() > bob.green() + 60 && bob.red() > bob.blue() + 60 && bob.alpha() == 255,
                 qPrintable(bob.name()));
    }

    void icon_comes_from_the_theme_first() {
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        QDir root(themes.path());
        // The folder has to agree with the Directories entry written to index.theme below, since a
        // theme's icons are looked up only in the folders its index lists.
        QVERIFY(root.mkpath(QStringLiteral("test/64x64/apps")));
        QFile index(root.filePath(QStringLiteral("test/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=test\nDirectories=64x64/apps\n\n"
                    "[64x64/apps]\nSize=64\nType=Fixed\nContext=Applications\n");
        // Closing flushes the index to disk, where the theme lookup reads it.
        index.close();
        QImage green(64, 64, QImage::Format_ARGB32);
        green.fill(Qt::green);
        // The file's base name is the name the icon is looked up by in the theme.
        QVERIFY(green.save(root.filePath(QStringLiteral("test/64x64/apps/io.github.ondivar.Ondivar.png"))));
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("test"));
        const QImage picture = app::application_icon().pixmap(QSize(64, 64)).toImage();
        QCOMPARE(picture.pixelColor(32, 32), QColor(Qt::green));
        // The themes folder is deleted when this function returns, so the theme name is moved off
        // it.
        QIcon::setThemeName(QStringLiteral("nothing"));
    }

private:
    // Being members, both folders last for the whole run and are removed with the test object.
    QTemporaryDir settings_dir_;
    QTemporaryDir empty_theme_dir_;
    // Holds the reporter that was in place before init(), not the one that records.
    ErrorReporter recorder_;
    QStringList errors_;
};

// QTEST_MAIN creates the QApplication before the test object, which the widgets, pixmaps and key
// events here need.
QTEST_MAIN(TestWindowState)
#include "test_window_state.moc"
