// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the window: "Open setup..." (Ctrl+O), onto the page the file
// names, which comes to the front; "Save setup..." (Ctrl+S, the page in
// front); "Export run as CSV..." (the page's history since the last Reset);
// "Save picture..." (PNG, or SVG drawn as vectors). Each is an entry of
// every page picture's context menu; the two with keys are window shortcuts
// too. The dialogs start in the folder last used.
//
// An export writes a snapshot of the page's history (History::snapshot():
// the samples held when it starts, which the page, running on, never writes
// over) on a thread of Qt's pool, through a QSaveFile. The window waits for
// it up to export_wait (0.2 s); a longer one goes on in the background with
// a progress dialog whose Cancel stops it, the file then not written at all
// (nor on a failure), while the window and its pages run on. A history that
// lost its oldest samples (past its bounds, or a spill that could not be
// written) is exported whole as it is, and a message then names the span of
// time the file holds. One export runs at a time.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sim {
struct System;
}

class PageViews;
class QProgressDialog;
class QTabWidget;
class QWidget;
namespace page {
class PageBase;
}

class PageFiles : public QObject {
    Q_OBJECT

public:
    // The pages of a window, each with its views, in the order of their
    // tabs in `tabs`; the window owns them and this object.
    struct Page {
        page::PageBase* page;
        PageViews* views;
    };
    PageFiles(QWidget& window, QTabWidget* tabs, std::vector<Page> pages);
    ~PageFiles() override;

    // Asks for a file to open or to save to, from folder, with the filter's
    // kinds; nothing when the user cancels. The platform's dialogs by
    // default; tests put answers in their place.
    std::function<std::optional<QString>(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter)>
        ask_open, ask_save;

    // Where the dialogs start: the folder of the file last opened or saved;
    // kept in settings when they are given (the program's own), for the
    // session otherwise.
    QString folder() const;
    void use_settings(std::unique_ptr<QSettings> settings);

    // The handlers, each run through the guard by its entry. Those with a
    // page act on it (Save setup...'s shortcut on the page in front).
    void Action_OpenSetupTriggered();
    void Action_SaveSetupTriggered(page::PageBase* page);
    void Action_ExportRunTriggered(page::PageBase* page);
    void Action_SavePictureTriggered(page::PageBase* page);

    // The work behind them, which throws on failure: the setup file at path
    // onto its page, brought to the front; the page's setup, run or picture
    // written to path (the picture as SVG when path ends in .svg, as PNG
    // otherwise).
    void open_setup(const QString& path);
    void save_setup(page::PageBase* page, const QString& path);
    // Starts the export (a failure to open the file throws); when it ends
    // within export_wait it is finished here (and a failure throws),
    // otherwise in the background.
    void export_run(page::PageBase* page, const QString& path);
    void save_picture(page::PageBase* page, const QString& path);

    // How long an export may hold the window before it goes on in the
    // background (0: always in the background, with its dialog).
    std::chrono::milliseconds export_wait{200};
    // The dialog of the export running in the background, null when none.
    QProgressDialog* export_progress() const;
    // Blocks until the export running in the background has ended, and
    // finishes it as its end would (its messages through the error box).
    void finish_export();
    // Stops it, writing nothing, and waits for its thread.
    void cancel_export();

private:
    struct Export;
    void remember(const QString& path);
    page::PageBase* page_in_front() const;
    // Commits or drops the file of the export that has ended and tells what
    // there is to tell: through report in the background, thrown when
    // finished in export_run.
    void finish(bool throwing);

    // The page of a system, and its views.
    const Page& page_of(const sim::System& system) const;
    const Page& page_of(const page::PageBase* p) const;

    QWidget& window_;
    QTabWidget* const tabs_;
    const std::vector<Page> pages_;
    QString folder_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<Export> export_;
};
