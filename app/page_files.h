// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the window: "Open setup..." (Ctrl+O), onto the page the file
// names, which comes to the front; "Save setup..." (Ctrl+S, the page in
// front); "Export run as CSV..." (the page's history since the last Reset);
// "Save picture..." (PNG, or SVG drawn as vectors). Each is an entry of
// every page picture's context menu; the two with keys are window shortcuts
// too. The dialogs start in the folder last used.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TForm_Ondivar;
class QWidget;
namespace page {
class PageBase;
}

class PageFiles : public QObject {
    Q_OBJECT

public:
    explicit PageFiles(TForm_Ondivar& window);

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
    void export_run(page::PageBase* page, const QString& path);
    void save_picture(page::PageBase* page, const QString& path);

private:
    void remember(const QString& path);
    page::PageBase* page_in_front() const;

    TForm_Ondivar& window_;
    QString folder_;
    std::unique_ptr<QSettings> settings_;
};
