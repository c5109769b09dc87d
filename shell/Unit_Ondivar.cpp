#include "shell/Unit_Ondivar.h"

#include "shell/guard.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

TForm_Ondivar* Form_Ondivar = nullptr;

namespace {

QTimer* new_page_timer(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    return timer;
}

}  // namespace

static void init_about_resource() { Q_INIT_RESOURCE(about); }

TForm_Ondivar::TForm_Ondivar(QWidget* owner)
    : QMainWindow(owner), Timer_DP(new_page_timer(this)), Timer_DRP(new_page_timer(this)) {
    setupUi(this);
    move(190, 110);
    for (QTabWidget* tabs : findChildren<QTabWidget*>())
        if (tabs != PageControl_Ondivar) use_compact_tabs(tabs);
    show_about();

    // The records are built with their defaults; each page then fills its
    // edits from its record and resets, which draws it once.
    guarded([this] { construct_dp_page(); });
    guarded([this] { construct_drp_page(); });

    bind_dp_page();
    bind_drp_page();

    PageControl_Ondivar->setFocus();
    Form_Ondivar = this;
}

// A combo box's handler runs when the user picks an item other than the one
// shown: Qt reports every pick as activated, and every change of the item,
// the program's own included, as currentIndexChanged; only a pick that
// changed the item counts.
void TForm_Ondivar::bind_choice(QComboBox* combo, const std::function<void()>& handler) {
    auto changed = std::make_shared<bool>(false);
    connect(combo, &QComboBox::currentIndexChanged, this, [changed] { *changed = true; });
    connect(combo, &QComboBox::activated, this, [changed, handler] {
        if (std::exchange(*changed, false)) handler();
    });
}

TForm_Ondivar::~TForm_Ondivar() {
    if (Form_Ondivar == this) Form_Ondivar = nullptr;
}

void TForm_Ondivar::bind(std::span<const Binding> table, const MouseBinding& mouse) {
    for (const Binding& row : table) {
        const Handler handler = row.handler;
        std::visit(
            [this, handler](auto member) {
                auto* control = this->*member;
                auto call = [this, handler, control] { guarded([&] { (this->*handler)(control); }); };
                using Control = std::remove_pointer_t<decltype(control)>;
                if constexpr (std::is_same_v<Control, QLineEdit>)
                    connect(control, &QLineEdit::returnPressed, this, call);
                else if constexpr (std::is_same_v<Control, QPushButton>)
                    connect(control, &QPushButton::clicked, this, call);
                else if constexpr (std::is_same_v<Control, QComboBox>)
                    bind_choice(control, call);
                else if constexpr (std::is_same_v<Control, QTimer>)
                    connect(control, &QTimer::timeout, this, call);
                else
                    connect(control, &AnimPanel::resized, this, call);
            },
            row.control);
    }
    ImageView* image = this->*mouse.image;
    connect(image, &ImageView::mouseDown, this,
            [this, image, down = mouse.down](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                guarded([&] { (this->*down)(image, b, m, x, y); });
            });
    connect(image, &ImageView::mouseMove, this,
            [this, image, move = mouse.move](Qt::KeyboardModifiers m, int x, int y) {
                guarded([&] { (this->*move)(image, m, x, y); });
            });
    connect(image, &ImageView::mouseUp, this,
            [this, image, up = mouse.up](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
                guarded([&] { (this->*up)(image, b, m, x, y); });
            });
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
