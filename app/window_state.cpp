// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTabWidget>

static void init_icon_resource() { Q_INIT_RESOURCE(window_icon); }

namespace app {

namespace {

const QString geometry_key = QStringLiteral("window/geometry");
const QString page_key = QStringLiteral("window/page");
const QString language_key = QStringLiteral("messages/language");

// Saves the window's state when a close event reaches it.
class SaveOnClose : public QObject {
public:
    SaveOnClose(QMainWindow* window, QTabWidget* pages) : QObject(window), window_(window), pages_(pages) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close && pages_) {
            const std::unique_ptr<QSettings> settings = user_settings();
            save_window_state(window_, pages_, *settings);
        }
        return false;
    }

private:
    QMainWindow* window_;
    QPointer<QTabWidget> pages_;
};

}  // namespace

std::unique_ptr<QSettings> user_settings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ondivar"),
                                       QStringLiteral("ondivar"));
}

void restore_window_state(QMainWindow* window, QTabWidget* pages, QSettings& settings) {
    const QByteArray geometry = settings.value(geometry_key).toByteArray();
    // restoreGeometry leaves the window as it was when the data is not a
    // geometry it wrote, and brings a place off every screen back onto one.
    if (!geometry.isEmpty()) window->restoreGeometry(geometry);
    const QString page = settings.value(page_key).toString();
    if (page.isEmpty()) return;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == page && pages->isTabEnabled(i)) {
            pages->setCurrentIndex(i);
            return;
        }
}

void save_window_state(const QMainWindow* window, const QTabWidget* pages, QSettings& settings) {
    settings.setValue(geometry_key, window->saveGeometry());
    if (const QWidget* page = pages->currentWidget(); page && !page->objectName().isEmpty())
        settings.setValue(page_key, page->objectName());
    settings.sync();
}

void remember_window_state(QMainWindow* window, QTabWidget* pages) {
    {
        const std::unique_ptr<QSettings> settings = user_settings();
        restore_window_state(window, pages, *settings);
    }
    window->installEventFilter(new SaveOnClose(window, pages));
}

std::optional<msg::Language> saved_language(const QSettings& settings) {
    return msg::language_of_key(settings.value(language_key).toString().toStdString());
}

void save_language(QSettings& settings, msg::Language language) {
    settings.setValue(language_key, QString::fromUtf8(msg::language_key(language)));
    settings.sync();
}

void cycle_page(QTabWidget* pages, int step) {
    const int count = pages->count();
    const int current = pages->currentIndex();
    if (count < 2 || current < 0) return;
    for (int k = 1; k < count; ++k) {
        const int index = ((current + step * k) % count + count) % count;
        if (pages->isTabEnabled(index) && pages->isTabVisible(index)) {
            pages->setCurrentIndex(index);
            return;
        }
    }
}

namespace {

// The page a key press goes to: +1 the next, -1 the previous, 0 not a page
// key. Ctrl+Shift+Tab comes as Tab or as Backtab (X11's ISO_Left_Tab), with
// Ctrl and Shift, or as Backtab with Ctrl alone.
int page_step(const QKeyEvent& key) {
    // The keypad's PgUp and PgDown count as the others.
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
    switch (key.key()) {
        case Qt::Key_Tab:
            return held == ctrl ? +1 : held == ctrl_shift ? -1 : 0;
        case Qt::Key_Backtab:
            return held == ctrl || held == ctrl_shift ? -1 : 0;
        case Qt::Key_PageDown:
            return held == ctrl ? +1 : 0;
        case Qt::Key_PageUp:
            return held == ctrl ? -1 : 0;
        default:
            return 0;
    }
}

// Takes the page keys pressed anywhere in the window before any of its
// widgets sees them. The keys are read from the key event itself rather than
// matched as shortcuts: X11 offers Ctrl+Shift+Tab to the shortcut map as both
// Ctrl+Shift+Tab and Ctrl+Backtab, which two shortcut keys of one direction
// would both match, and an ambiguous match activates nothing.
class PageKeys : public QObject {
public:
    PageKeys(QMainWindow* window, QTabWidget* pages) : QObject(window), window_(window), pages_(pages) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !pages_) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_) return false;
        const int step = page_step(*static_cast<QKeyEvent*>(event));
        if (step == 0) return false;
        cycle_page(pages_, step);
        return true;
    }

private:
    QMainWindow* window_;
    QPointer<QTabWidget> pages_;
};

}  // namespace

void add_page_cycling(QMainWindow* window, QTabWidget* pages) { new PageKeys(window, pages); }

QString installed_data_file(const QString& name) {
    const QFileInfo file(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(ONDIVAR_DATA_FROM_BIN "/") + name));
    return file.isFile() ? QDir::cleanPath(file.absoluteFilePath()) : QString();
}

QIcon application_icon() {
    init_icon_resource();
    return QIcon::fromTheme(QLatin1String(application_id),
                            QIcon(QStringLiteral(":/ondivar/icons/io.github.ondivar.Ondivar.svg")));
}

}  // namespace app
