#include "app/Unit_Ondivar.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <stdexcept>

TForm_Ondivar* Form_Ondivar = nullptr;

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

TForm_Ondivar::TForm_Ondivar(QWidget* owner) : FormHolder(owner) {
    for (page::PageBase* p : pages()) views_.push_back(std::make_unique<PageViews>(*p));
    show_about();
    PageControl_Ondivar->setFocus();
    Form_Ondivar = this;
}

PageViews& TForm_Ondivar::views_of(const page::PageBase* p) {
    for (const std::unique_ptr<PageViews>& v : views_)
        if (&v->page == p) return *v;
    throw std::logic_error("not a page of the window");
}

TForm_Ondivar::~TForm_Ondivar() {
    if (Form_Ondivar == this) Form_Ondivar = nullptr;
}

// The browser looks "About.html" up in the working directory. Without one
// there, it shows the copy built into the program under a line that says so.
void TForm_Ondivar::show_about() {
    TextBrowser_About->setSearchPaths({QStringLiteral(".")});
    if (QFileInfo(QStringLiteral("About.html")).isFile()) {
        TextBrowser_About->setSource(QUrl(QStringLiteral("About.html")));
        return;
    }
    init_about_resource();
    QFile built_in(QStringLiteral(":/ondivar/About.html"));
    QString html;
    if (built_in.open(QIODevice::ReadOnly)) html = QString::fromUtf8(built_in.readAll());
    const QString notice = QStringLiteral(
        "<p><i>The working directory has no About.html; this is the copy built into the program.</i></p>");
    const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype after = body < 0 ? -1 : html.indexOf(u'>', body);
    if (after < 0)
        html.prepend(notice);
    else
        html.insert(after + 1, notice);
    TextBrowser_About->setHtml(html);
}
