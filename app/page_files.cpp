// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_files.h"

#include "app/page_views.h"
#include "files/csv.h"
#include "files/setup.h"
#include "messages/messages.h"
#include "shell/guard.h"

#include <QAction>
#include <QBuffer>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSaveFile>
#include <QShortcut>
#include <QTabWidget>
#include <QSvgGenerator>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace {

// Opens and saves setups, exports a page's run as CSV and saves its picture, from menu entries and
// window shortcuts. An action asks for a path, stops if there is none, and passes it to the call
// that does the work and remembers the folder. Only the export uses a second thread: export_run
// starts it on a snapshot and either waits for a short one or leaves it to a progress dialog, and
// finish commits or drops the file on the window's thread. At most one export exists at a time,
// held in export_.
const QString kSetupFilter = QStringLiteral("Ondivar setup (*.json)");

std::optional<QString> open_dialog(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
    // The dialog returns an empty path when it is cancelled; callers see that as no value.
    const QString path = QFileDialog::getOpenFileName(parent, caption, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> save_dialog(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
    const QString path = QFileDialog::getSaveFileName(parent, caption, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

msg::Error unsaved(const QString& path, msg::Message why) {
    return msg::Error(msg::Message(msg::Id::CannotSave, {path.toStdString()}).then(std::move(why)));
}

// The short name a file dialog offers for a page's file: its system's key.
QString key_of(const page::PageBase* p) { return QString::fromUtf8(p->system_info().key); }

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// An export on its way: the snapshot it writes, its file, and what the
// thread tells the window (under the mutex: whether it has ended and its
// error; the rows written and Cancel, atomics read as they come).
struct PageFiles::Export {
    // Held by the job, so that the thread can read it for as long as the job exists.
    std::shared_ptr<const views::History::Snapshot> snapshot;
    bool spill_failed = false;
    std::unique_ptr<QSaveFile> file;
    QString path;
    // Relaxed order is enough for these two, as no other data is published through them; the error
    // and the end go through the mutex.
    std::atomic<std::size_t> written{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    std::string error;
    QFuture<void> future;
    // These three stay null when the export ends within the first wait, so finish tests the
    // watcher and the dialog before using them.
    QFutureWatcher<void>* watcher = nullptr;
    QProgressDialog* dialog = nullptr;
    QTimer* ticker = nullptr;
};

// The thread works through a plain pointer to the Export, which therefore must not be freed before
// the thread has ended.
PageFiles::~PageFiles() { cancel_export(); }

PageFiles::PageFiles(QWidget& window, QTabWidget* tabs, std::vector<Page> pages)
    : QObject(&window), ask_open(open_dialog), ask_save(save_dialog), window_(window), tabs_(tabs),
      pages_(std::move(pages)), folder_(QDir::homePath()) {
    auto* open = new QShortcut(QKeySequence::Open, &window);
    connect(open, &QShortcut::activated, this, [this] { guarded([this] { Action_OpenSetupTriggered(); }); });
    auto* save = new QShortcut(QKeySequence::Save, &window);
    connect(save, &QShortcut::activated, this, [this] {
        guarded([this] {
            // On a tab that is no simulation page, such as About, there is nothing to save and the
            // key does nothing.
            if (page::PageBase* p = page_in_front()) Action_SaveSetupTriggered(p);
        });
    });
    for (const Page& entry_of : pages_) {
        page::PageBase* p = entry_of.page;
        QMenu* menu = p->view_menu;
        menu->addSeparator();
        // The menu is captured by reference for this turn of the loop only; the handler is moved
        // into the connection, which lives on.
        auto entry = [&](const QString& text, QKeySequence keys, std::function<void()> handler) {
            QAction* action = menu->addAction(text);
            if (!keys.isEmpty()) {
                // Shown beside the entry; the window's shortcut does the work.
                action->setShortcut(keys);
                // With a wider context the same keys would belong to the shortcut and to the
                // entries of several pages, and Qt would treat a key press as ambiguous and
                // activate none of them.
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            connect(action, &QAction::triggered, this, [handler = std::move(handler)] { guarded(handler); });
        };
        entry(QStringLiteral("Open setup..."), QKeySequence::Open, [this] { Action_OpenSetupTriggered(); });
        entry(QStringLiteral("Save setup..."), QKeySequence::Save, [this, p] { Action_SaveSetupTriggered(p); });
        entry(QStringLiteral("Export run as CSV..."), {}, [this, p] { Action_ExportRunTriggered(p); });
        entry(QStringLiteral("Save picture..."), {}, [this, p] { Action_SavePictureTriggered(p); });
    }
}

QString PageFiles::folder() const { return folder_; }

// Systems are compared by address, so the argument has to be the very object the page refers to,
// not an equal copy.
const PageFiles::Page& PageFiles::page_of(const sim::System& system) const {
    for (const Page& p : pages_)
        if (&p.page->system_info() == &system) return p;
    throw std::logic_error("no page of the window shows " + std::string(system.key));
}

const PageFiles::Page& PageFiles::page_of(const page::PageBase* p) const {
    for (const Page& entry : pages_)
        if (entry.page == p) return entry;
    throw std::logic_error("not a page of the window");
}

void PageFiles::use_settings(std::unique_ptr<QSettings> settings) {
    settings_ = std::move(settings);
    // A kept folder that no longer exists is passed over, and the current one stays.
    const QString kept = settings_ ? settings_->value(QStringLiteral("files/folder")).toString() : QString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) folder_ = kept;
}

void PageFiles::remember(const QString& path) {
    // Keeps the directory alone: "/data/run.csv" gives "/data".
    folder_ = QFileInfo(path).absolutePath();
    if (settings_) settings_->setValue(QStringLiteral("files/folder"), folder_);
}

page::PageBase* PageFiles::page_in_front() const {
    for (const Page& p : pages_)
        if (tabs_->currentWidget() == p.page->tab()) return p.page;
    return nullptr;
}

void PageFiles::Action_OpenSetupTriggered() {
    const std::optional<QString> path =
        ask_open(&window_, QStringLiteral("Open setup"), folder_, kSetupFilter);
    if (path) open_setup(*path);
}

void PageFiles::Action_SaveSetupTriggered(page::PageBase* p) {
    // Offers the system's key as the name in the last folder used, for example "dp.json".
    const std::optional<QString> path = ask_save(&window_, QStringLiteral("Save setup"),
                                                 QDir(folder_).filePath(key_of(p) + ".json"), kSetupFilter);
    if (path) save_setup(p, *path);
}

void PageFiles::Action_ExportRunTriggered(page::PageBase* p) {
    const std::optional<QString> path =
        ask_save(&window_, QStringLiteral("Export run as CSV"), QDir(folder_).filePath(key_of(p) + ".csv"),
                 QStringLiteral("CSV (*.csv)"));
    if (path) export_run(p, *path);
}

void PageFiles::Action_SavePictureTriggered(page::PageBase* p) {
    const std::optional<QString> path =
        ask_save(&window_, QStringLiteral("Save picture"), QDir(folder_).filePath(key_of(p) + ".png"),
                 QStringLiteral("PNG (*.png);;SVG (*.svg)"));
    if (path) save_picture(p, *path);
}

// Read and checked whole before the page is touched; the page's own open is
// all or nothing too.
void PageFiles::open_setup(const QString& path) {
    const files::Setup setup = files::read_setup_file(path);
    const Page& shown = page_of(*setup.system);
    page::PageBase* p = shown.page;
    p->open(setup, msg::Message(msg::Id::CannotOpen, {path.toStdString()}));
    shown.views->show_integrator();
    tabs_->setCurrentWidget(p->tab());
    // Reached only when the read and the page's open have succeeded, so a refused file changes
    // neither the tab in front nor the folder.
    remember(path);
}

void PageFiles::save_setup(page::PageBase* p, const QString& path) {
    files::write_setup_file(path, p->setup());
    remember(path);
}

void PageFiles::export_run(page::PageBase* p, const QString& path) {
    // export_ stays set until finish takes it, so a second export is refused even if the first
    // thread is done but not yet finished here.
    if (export_)
        throw files::CsvError(msg::Message(msg::Id::CannotExport, {utf8(path)})
                                  .then(msg::Message(msg::Id::ExportStillRunning, {utf8(export_->path)})));
    const views::History& h = page_of(p).views->samples;
    auto job = std::make_unique<Export>();
    job->snapshot = h.snapshot();
    job->spill_failed = h.spill_failed();
    job->path = path;
    // QSaveFile writes to a temporary file and puts it in place on commit; until then an older
    // file of this name is untouched.
    job->file = std::make_unique<QSaveFile>(path);
    if (!job->file->open(QIODevice::WriteOnly))
        throw files::CsvError(msg::Message(msg::Id::CannotWrite, {utf8(path)}).then(utf8(job->file->errorString())));
    // Stays valid when the unique_ptr is moved into export_, since the object itself does not
    // move.
    Export* e = job.get();
    // The thread reads the snapshot and writes the file, nothing else; the
    // file is committed or dropped here, on the window's thread.
    e->future = QtConcurrent::run([e] {
        const views::History::Snapshot& s = *e->snapshot;
        std::string error;
        try {
            const files::Form form = s.hamilton() ? files::Form::Hamilton : files::Form::Lagrange;
            files::write_csv_rows(
                *e->file, msg::Message(msg::Id::CannotWrite, {utf8(e->path)}), s.dimension() / 2, form, s.size(),
                [&s](std::size_t i) {
                    const views::History::Entry entry = s.sample(i);
                    return files::CsvSample{entry.t, entry.state.data(), entry.energy};
                },
                [e](std::size_t i) {
                    // Publishes the progress for the dialog and answers whether to go on; after
                    // Cancel the next call returns false.
                    e->written.store(i, std::memory_order_relaxed);
                    return !e->cancelled.load(std::memory_order_relaxed);
                });
        } catch (const std::exception& x) {
            // Kept as text for finish, which reports it on the window's thread.
            error = x.what();
        }
        // The error is stored before ended is set, both under the lock, so whoever sees ended also
        // sees the error, and the waiter cannot miss the signal between its test and its sleep.
        const std::lock_guard lock(e->mutex);
        e->error = std::move(error);
        e->ended = true;
        e->ended_signal.notify_all();
    });
    export_ = std::move(job);
    remember(path);
    // A short export ends within this wait and shows no dialog; its error is thrown to the caller.
    // A wait of zero goes straight to the background.
    if (export_wait.count() > 0) {
        std::unique_lock lock(e->mutex);
        // The condition is tested before sleeping and after each waking, so a thread that ended
        // earlier, or a spurious waking, does no harm.
        if (e->ended_signal.wait_for(lock, export_wait, [e] { return e->ended; })) {
            // finish destroys the Export and the mutex in it. Still holding the lock would destroy
            // a locked mutex and later unlock freed memory.
            lock.unlock();
            finish(true);
            return;
        }
    }
    // Longer: on in the background, with its progress and Cancel.
    e->dialog = new QProgressDialog(QStringLiteral("Writing %1").arg(QFileInfo(path).fileName()),
                                    QStringLiteral("Cancel"), 0, static_cast<int>(std::min<std::size_t>(e->snapshot->size(), 1u << 30)),
                                    &window_);
    e->dialog->setWindowTitle(QStringLiteral("Export run as CSV"));
    e->dialog->setWindowModality(Qt::NonModal);
    // Reaching the maximum neither closes nor resets the dialog: the rows may all be written while
    // the file is still uncommitted, and finish takes the dialog down.
    e->dialog->setAutoClose(false);
    e->dialog->setAutoReset(false);
    e->dialog->setMinimumDuration(0);
    // Only raises the flag; the file is dropped later, when the thread has stopped and finish
    // runs.
    connect(e->dialog, &QProgressDialog::canceled, this,
            [e] { e->cancelled.store(true, std::memory_order_relaxed); });
    e->ticker = new QTimer(e->dialog);
    connect(e->ticker, &QTimer::timeout, e->dialog, [e] {
        // Capped at 2^30 = 1,073,741,824, as the maximum is, so that the count fits an int and the
        // bar can still reach its end.
        e->dialog->setValue(static_cast<int>(std::min<std::size_t>(e->written.load(std::memory_order_relaxed), 1u << 30)));
    });
    // The progress is polled ten times a second, because the writing thread may not touch a
    // widget.
    e->ticker->start(100);
    e->watcher = new QFutureWatcher<void>(this);
    connect(e->watcher, &QFutureWatcher<void>::finished, this, [this, e] {
        // The signal may arrive after this export was finished by another way; comparing the
        // pointers keeps it from ending a different one.
        if (export_.get() == e) guarded([this] { finish(false); });
    });
    // Set only after the connection is made, so that the end of a thread that is already done is
    // not missed.
    e->watcher->setFuture(e->future);
    e->dialog->show();
}

QProgressDialog* PageFiles::export_progress() const { return export_ ? export_->dialog : nullptr; }

// Blocks until the whole file is written, then commits it; cancel_export differs in raising the
// flag before it waits.
void PageFiles::finish_export() {
    if (!export_) return;
    export_->future.waitForFinished();
    finish(false);
}

void PageFiles::cancel_export() {
    if (!export_) return;
    export_->cancelled.store(true, std::memory_order_relaxed);
    export_->future.waitForFinished();
    // The flag is set by now, so the file is dropped even if the thread had already written its
    // last row.
    finish(false);
}

void PageFiles::finish(bool throwing) {
    // Emptied first, so that a further call finds nothing to do; the Export is freed when this
    // method leaves, by return or by throw.
    std::unique_ptr<Export> e = std::move(export_);
    if (!e) return;
    // Needed even when ended is set: the thread sets it while still inside its function and
    // holding the mutex.
    e->future.waitForFinished();
    if (e->watcher) {
        e->watcher->disconnect(this);  // its end, if still to be told, is no longer ours
        e->watcher->deleteLater();
    }
    if (e->dialog) {
        e->dialog->hide();
        e->dialog->deleteLater();
    }
    QString message;
    const bool cancelled = e->cancelled.load(std::memory_order_relaxed) || (e->dialog && e->dialog->wasCanceled());
    if (cancelled || !e->error.empty()) {
        // Discards the temporary file, so no part of an export appears under the chosen name. An
        // error leaves a message; a cancel, being the user's wish, leaves none.
        e->file->cancelWriting();  // nothing written
        e->file.reset();
        if (!cancelled) message = QString::fromStdString(e->error);
    } else if (!e->file->commit()) {
        message = QString::fromStdString(
            msg::render(msg::Message(msg::Id::CannotWrite, {utf8(e->path)}).then(utf8(e->file->errorString()))));
    } else if (e->snapshot->first_number() > 0 && e->snapshot->size() > 0) {
        // What the file holds when the history no longer held the whole run.
        const double from = e->snapshot->sample(0).t, to = e->snapshot->sample(e->snapshot->size() - 1).t;
        // The file is committed at this point; the message only tells which span of time it
        // covers.
        message = QString::fromStdString(msg::render(msg::Message(
            e->spill_failed ? msg::Id::ExportHeldSinceCacheFailed : msg::Id::ExportHeldSinceBound,
            {utf8(e->path), QString::number(from, 'g', 10).toStdString(), QString::number(to, 'g', 10).toStdString(),
             std::to_string(e->snapshot->first_number())})));
    }
    if (message.isEmpty()) return;
    // Thrown when export_run is still on the stack to pass it on; an export that ended in the
    // background shows it instead.
    if (throwing) throw std::runtime_error(message.toStdString());
    ::report_error(message);
}

void PageFiles::save_picture(page::PageBase* p, const QString& path) {
    const ImageView* image = p->controls().image;
    // The picture is made in memory first, so a failure to encode it creates no file.
    QByteArray bytes;
    // The name's ending decides, not the filter chosen in the dialog: "a.SVG" becomes an SVG, a
    // name without an ending gets PNG data.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(image->size());
        svg.setViewBox(QRect(QPoint(0, 0), image->size()));
        svg.setTitle(p->title());
        // Declared after the generator and the buffer, so it is destroyed before them. The page
        // paints itself anew here instead of its bitmap being saved.
        Canvas canvas(svg, image->font());
        p->paint(canvas);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image->picture().save(&buffer, "PNG")) throw unsaved(path, msg::Id::CannotWritePng);
    }
    QSaveFile file(path);
    // The steps stop at the first failure, a short write included; without a commit the file that
    // was there before remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw unsaved(path, file.errorString().toStdString());
    remember(path);
}
