// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_views.h"

#include "files/json.h"
#include "numeric/integrator.h"
#include "shell/conversions.h"
#include "shell/guard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLocale>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

std::optional<QString> tolerance_dialog(QWidget* parent, const QString& current) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QStringLiteral("Tolerance"),
                                               QStringLiteral("Tolerance of the adaptive integrators (absolute and "
                                                              "relative):"),
                                               QLineEdit::Normal, current, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// Two edits, delta and tau, with OK and Cancel.
std::optional<PageViews::TwinTexts> twin_dialog(QWidget* parent, const PageViews::TwinTexts& current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Twin"));
    auto* layout = new QFormLayout(&dialog);
    auto* delta = new QLineEdit(current.delta, &dialog);
    auto* renormalisation = new QLineEdit(current.renormalisation, &dialog);
    layout->addRow(QStringLiteral("Start distance δ (rad, 1E-15 to 0.1):"), delta);
    layout->addRow(QStringLiteral("Renormalised every τ (time units):"), renormalisation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return PageViews::TwinTexts{delta->text(), renormalisation->text()};
}

}  // namespace

PageViews::PageViews(page::PageBase& p)
    : page(p),
      energy_view(p.view_menu->addAction(QStringLiteral("Show energy"))),
      trail_view(p.view_menu->addAction(QStringLiteral("Show trail"))),
      twin_view(p.view_menu->addAction(QStringLiteral("Show twin"))),
      twin_entry(p.view_menu->addAction(QStringLiteral("Twin δ and τ..."))),
      graphs_view(p.view_menu->addAction(QStringLiteral("Show graphs"))),
      initial_state_entry(p.view_menu->addAction(QStringLiteral("Initial state..."))),
      integrator_menu(p.view_menu->addMenu(QStringLiteral("Integrator"))),
      integrators(new QActionGroup(integrator_menu)),
      tolerance_entry(new QAction(QStringLiteral("Tolerance..."), integrator_menu)),
      ask_tolerance(tolerance_dialog),
      ask_initial_state(ask_initial_pose),
      ask_twin(twin_dialog) {
    energy_view->setCheckable(true);
    trail_view->setCheckable(true);
    twin_view->setCheckable(true);
    connect(twin_view, &QAction::toggled, this, [this](bool on) { guarded([&] { Action_ShowTwinToggled(on); }); });
    connect(twin_entry, &QAction::triggered, this, [this] { guarded([this] { Action_TwinTriggered(); }); });
    // The readout follows the run from here on, shown or not; the entry only
    // shows and hides it.
    page.add_sink(&readout);
    connect(energy_view, &QAction::toggled, this, [this](bool on) {
        if (on)
            page.add_picture_view(&readout);
        else
            page.remove_picture_view(&readout);
    });
    connect(trail_view, &QAction::toggled, this, [this](bool on) {
        if (on) {
            page.add_sink(&trail);
            page.add_picture_view(&trail);
        } else {
            page.remove_sink(&trail);
            page.remove_picture_view(&trail);
        }
    });

    connect(graphs_view, &QAction::triggered, this, [this] { guarded([this] { Action_ShowGraphsTriggered(); }); });
    connect(initial_state_entry, &QAction::triggered, this,
            [this] { guarded([this] { Action_InitialStateTriggered(); }); });
    page.add_sink(&samples);

    integrator_menu->setFont(p.view_menu->font());
    integrators->setExclusive(true);
    for (IntegratorKind kind :
         {IntegratorKind::RungeKutta4, IntegratorKind::DormandPrince54, IntegratorKind::Fehlberg78}) {
        QAction* entry = integrator_menu->addAction(QString::fromUtf8(integrator_name(kind)));
        entry->setCheckable(true);
        entry->setChecked(kind == p.integrator().kind);
        integrators->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, kind] { guarded([&] { page.choose_integrator(kind); }); });
    }
    integrator_menu->addSeparator();
    integrator_menu->addAction(tolerance_entry);
    connect(tolerance_entry, &QAction::triggered, this, [this] { guarded([this] { Action_ToleranceTriggered(); }); });
}

// The dialog shows the tolerance as the setup files write it, in its
// shortest round-trip form (1e-09), with the decimal separator the edits
// read, so that the text shown is taken back as the same number. Bad text,
// or a tolerance that is not positive, is refused with the usual error box
// and nothing changes.
void PageViews::Action_ToleranceTriggered() {
    QString current = QString::fromStdString(files::json::number_text(page.integrator().tolerance));
    current.replace(u'.', QLocale().decimalPoint());
    const std::optional<QString> text = ask_tolerance(page.controls().image, current);
    if (!text) return;
    page.set_tolerance(text_to_real(*text));
}

// The page restarts from the pose the user accepts, as Reset does.
void PageViews::Action_InitialStateTriggered() {
    Pose pose;
    page.initial_pose(pose.angles, pose.rates);
    const std::optional<Pose> answer = ask_initial_state(page.controls().image, page.title(), pose);
    if (answer) page.set_initial_pose(answer->angles, answer->rates);
}

// A twin whose memory cannot be had is refused with the error box, and the
// entry is unchecked again.
void PageViews::Action_ShowTwinToggled(bool on) {
    if (!on) {
        page.remove_sink(&twin_divergence);
        twin_divergence.clear();
        page.hide_twin();
        return;
    }
    {
        const QSignalBlocker quiet(twin_view);
        twin_view->setChecked(false);
    }
    page.show_twin();
    {
        const QSignalBlocker quiet(twin_view);
        twin_view->setChecked(true);
    }
    page.add_sink(&twin_divergence);
}

// Bad text, or a value out of its range, is refused with the usual error
// box and nothing changes; both texts are read before either is kept.
void PageViews::Action_TwinTriggered() {
    const sim::TwinSettings& now = page.twin_settings();
    const std::optional<TwinTexts> texts =
        ask_twin(page.controls().image, {real_to_text(now.delta), real_to_text(now.renormalisation)});
    if (!texts) return;
    const double delta = text_to_real(texts->delta);
    const double renormalisation = text_to_real(texts->renormalisation);
    page.set_twin(delta, renormalisation);
    twin_divergence.clear();
    if (page.twin()) {  // the watcher starts again from the twin's new start
        page.remove_sink(&twin_divergence);
        page.add_sink(&twin_divergence);
    }
}

void PageViews::show_integrator() {
    integrators->actions()[static_cast<int>(page.integrator().kind)]->setChecked(true);
}

// A non-modal window of its own, over the main window, brought to the
// front when it is already shown.
void PageViews::Action_ShowGraphsTriggered() {
    if (!graphs_) {
        graphs_ = new views::GraphWindow(*this, page.controls().image->window());
        graphs_->setFont(page.controls().image->font());
    }
    graphs_->show();
    graphs_->raise();
    graphs_->activateWindow();
}

void PageViews::report_error(const QString& message) const { ::report_error(message); }

// The window destroys the views before their pages.
PageViews::~PageViews() {
    delete graphs_;
    page.remove_sink(&samples);
    page.remove_sink(&twin_divergence);
    for (page::SampleSink* sink : {static_cast<page::SampleSink*>(&readout), static_cast<page::SampleSink*>(&trail)})
        page.remove_sink(sink);
    for (page::PictureView* view : {static_cast<page::PictureView*>(&readout), static_cast<page::PictureView*>(&trail)})
        page.remove_picture_view(view, false);
}
