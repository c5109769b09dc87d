// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit_Ondivar.h"

#include "app/command_line.h"
#include "app/window_state.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <stdexcept>

TForm_Ondivar* Form_Ondivar = nullptr;

// The views first, so that their entries lead each page's menu.
PageFiles* TForm_Ondivar::make_files(TForm_Ondivar& w) {
    std::vector<PageFiles::Page> pages;
    for (page::PageBase* p : w.pages()) {
        w.views_.push_back(std::make_unique<PageViews>(*p));
        pages.push_back({p, w.views_.back().get()});
    }
    return new PageFiles(w, w.PageControl_Ondivar, std::move(pages));
}

static void init_about_resource() { Q_INIT_RESOURCE(about); }

FormHolder::FormHolder(QWidget* owner) : QMainWindow(owner) {
    setupUi(this);
    move(190, 110);
    for (QTabWidget* tabs : findChildren<QTabWidget*>())
        if (tabs != PageControl_Ondivar) use_compact_tabs(tabs);
    // The main tab bar's scroll arrows are for the mouse; Tab passes them by.
    for (QToolButton* arrow : PageControl_Ondivar->tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
}

TForm_Ondivar::TForm_Ondivar(QWidget* owner)
    : FormHolder(owner), page_files(make_files(*this)), languages(new LanguageMenu(*this, pages())) {
    show_about();
    PageControl_Ondivar->setFocus();
    Form_Ondivar = this;
}

PageViews& TForm_Ondivar::views_of(const page::PageBase* p) {
    for (const std::unique_ptr<PageViews>& v : views_)
        if (&v->page == p) return *v;
    throw std::logic_error("not a page of the window");
}

page::PageBase* TForm_Ondivar::page_of(const sim::System& system) {
    for (page::PageBase* p : pages())
        if (&p->system_info() == &system) return p;
    throw std::logic_error("no page of the window shows " + std::string(system.key));
}

TForm_Ondivar::~TForm_Ondivar() {
    page_files->cancel_export();  // its thread ends before the pages go
    if (Form_Ondivar == this) Form_Ondivar = nullptr;
}

namespace {

// html with a paragraph put first in its body.
QString with_first(QString html, const QString& paragraph) {
    const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype after = body < 0 ? -1 : html.indexOf(u'>', body);
    if (after < 0)
        html.prepend(paragraph);
    else
        html.insert(after + 1, paragraph);
    return html;
}

QString text_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// The browser shows "About.html" from the working directory; without one
// there, the copy installed with the program; without that, the copy built
// into the program under a line that says so. The program's version heads
// the page.
void TForm_Ondivar::show_about() {
    const QString version =
        QStringLiteral("<p><i>Ondivar %1</i></p>").arg(app::version().toHtmlEscaped());
    QString folder = QStringLiteral(".");
    QString html;
    if (QFileInfo(QStringLiteral("About.html")).isFile()) {
        html = text_of(QStringLiteral("About.html"));
    } else if (const QString installed = app::installed_data_file(QStringLiteral("About.html"));
               !installed.isEmpty()) {
        folder = QFileInfo(installed).path();
        html = text_of(installed);
    } else {
        init_about_resource();
        html = with_first(text_of(QStringLiteral(":/ondivar/About.html")),
                          QStringLiteral("<p><i>The working directory has no About.html; this is the copy built "
                                         "into the program.</i></p>"));
    }
    TextBrowser_About->setSearchPaths({folder});
    TextBrowser_About->setHtml(with_first(html, version));
}
