// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_files.h"

#include "app/Unit_Ondivar.h"
#include "files/csv.h"
#include "files/setup.h"
#include "messages/messages.h"
#include "shell/guard.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSaveFile>
#include <QShortcut>
#include <QSvgGenerator>

#include <cstddef>
#include <stdexcept>

namespace {

const QString kSetupFilter = QStringLiteral("Ondivar setup (*.json)");

std::optional<QString> open_dialog(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter) {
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

}  // namespace

PageFiles::PageFiles(TForm_Ondivar& window)
    : QObject(&window), ask_open(open_dialog), ask_save(save_dialog), window_(window), folder_(QDir::homePath()) {
    auto* open = new QShortcut(QKeySequence::Open, &window);
    connect(open, &QShortcut::activated, this, [this] { guarded([this] { Action_OpenSetupTriggered(); }); });
    auto* save = new QShortcut(QKeySequence::Save, &window);
    connect(save, &QShortcut::activated, this, [this] {
        guarded([this] {
            if (page::PageBase* p = page_in_front()) Action_SaveSetupTriggered(p);
        });
    });
    for (page::PageBase* p : window.pages()) {
        QMenu* menu = p->view_menu;
        menu->addSeparator();
        auto entry = [&](const QString& text, QKeySequence keys, std::function<void()> handler) {
            QAction* action = menu->addAction(text);
            if (!keys.isEmpty()) {
                // Shown beside the entry; the window's shortcut does the work.
                action->setShortcut(keys);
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

void PageFiles::use_settings(std::unique_ptr<QSettings> settings) {
    settings_ = std::move(settings);
    const QString kept = settings_ ? settings_->value(QStringLiteral("files/folder")).toString() : QString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) folder_ = kept;
}

void PageFiles::remember(const QString& path) {
    folder_ = QFileInfo(path).absolutePath();
    if (settings_) settings_->setValue(QStringLiteral("files/folder"), folder_);
}

page::PageBase* PageFiles::page_in_front() const {
    for (page::PageBase* p : window_.pages())
        if (window_.PageControl_Ondivar->currentWidget() == p->tab()) return p;
    return nullptr;
}

void PageFiles::Action_OpenSetupTriggered() {
    const std::optional<QString> path =
        ask_open(&window_, QStringLiteral("Open setup"), folder_, kSetupFilter);
    if (path) open_setup(*path);
}

void PageFiles::Action_SaveSetupTriggered(page::PageBase* p) {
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
    page::PageBase* p = window_.page_of(*setup.system);
    p->open(setup, msg::Message(msg::Id::CannotOpen, {path.toStdString()}));
    window_.views_of(p).show_integrator();
    window_.PageControl_Ondivar->setCurrentWidget(p->tab());
    remember(path);
}

void PageFiles::save_setup(page::PageBase* p, const QString& path) {
    files::write_setup_file(path, p->setup());
    remember(path);
}

void PageFiles::export_run(page::PageBase* p, const QString& path) {
    const views::History& h = window_.views_of(p).samples;
    const files::Form form = h.hamilton() ? files::Form::Hamilton : files::Form::Lagrange;
    files::write_csv_file(path, h.dimension() / 2, form, h.size(), [&h](std::size_t i) {
        const views::History::Entry e = h.sample(i);
        return files::CsvSample{e.t, e.state.data(), e.energy};
    });
    remember(path);
}

void PageFiles::save_picture(page::PageBase* p, const QString& path) {
    const ImageView* image = p->controls().image;
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(image->size());
        svg.setViewBox(QRect(QPoint(0, 0), image->size()));
        svg.setTitle(p->title());
        Canvas canvas(svg, image->font());
        p->paint(canvas);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image->picture().save(&buffer, "PNG")) throw unsaved(path, msg::Id::CannotWritePng);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw unsaved(path, file.errorString().toStdString());
    remember(path);
}
