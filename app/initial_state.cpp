// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/initial_state.h"

#include "shell/guard.h"
#include "shell/page.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Lets the user type a pose as numbers, through a table model, a dialog around it and a call that
// runs the dialog. The model edits its own copy, so the caller's pose stays as it was. Typed text
// goes from the view through setData to enter; display goes through data to text. Row 0 has no
// storage: it writes to, and is computed from, the whole column, so row k stands for element k -
// 1. The row count comes from the angles alone, so the rates must be equally many.
PoseTable::PoseTable(Pose pose, QObject* parent) : QAbstractTableModel(parent), pose_(std::move(pose)) {}

// Angles go through the page's degree conversion; rates, per second, alike.
void PoseTable::enter(int row, Column c, const QString& text) {
    // Converted before anything is written: if this throws, no value has changed and no signal has
    // gone out.
    const double value = page::value_of_text(text, page::Conversion::Degrees);
    std::vector<double>& values = column(c);
    if (row == 0) {
        std::fill(values.begin(), values.end(), value);
        emit dataChanged(index(0, c), index(pendulums(), c));
    } else {
        values[static_cast<std::size_t>(row - 1)] = value;
        emit dataChanged(index(row, c), index(row, c));
        // One changed value can blank or fill the "all" cell: 10, 10, 10 becoming 10, 20, 10
        // empties it.
        emit dataChanged(index(0, c), index(0, c));
    }
}

QString PoseTable::text(int row, Column c) const {
    const std::vector<double>& values = column(c);
    if (values.empty()) return QString();
    if (row == 0) {
        // The comparison is exact, so values that print alike but differ in their last bits leave
        // the cell empty.
        const bool shared = std::all_of(values.begin(), values.end(), [&](double v) { return v == values.front(); });
        return shared ? page::text_of_value(values.front(), page::Conversion::Degrees) : QString();
    }
    return page::text_of_value(values[static_cast<std::size_t>(row - 1)], page::Conversion::Degrees);
}

// A table's cells have no children, so a valid parent has no rows.
int PoseTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : pendulums() + 1; }

int PoseTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PoseTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.row(), static_cast<Column>(index.column()));
}

QVariant PoseTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section == Angle ? QStringLiteral("angle (°)") : QStringLiteral("rate (°/s)");
    return section == 0 ? QStringLiteral("all") : QStringLiteral("pendulum #%1").arg(section);
}

Qt::ItemFlags PoseTable::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool PoseTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Stays false when enter throws inside guarded, which tells the view that the edit was
    // refused.
    bool taken = false;
    guarded([&] {
        enter(index.row(), static_cast<Column>(index.column()), value.toString());
        taken = true;
    });
    return taken;
}

// The model is both a member and a child of the dialog. Members are destroyed before the QObject
// base deletes its children, so it is not deleted twice.
InitialStateDialog::InitialStateDialog(QWidget* parent, const QString& page_title, Pose pose)
    : QDialog(parent), table_(std::move(pose), this), view_(new QTableView(this)) {
    setWindowTitle(QStringLiteral("Initial state"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("%1: the angle of every pendulum and its rate at time 0. "
                                              "A value in the row \"all\" goes to every pendulum.")
                                   .arg(page_title),
                               this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    view_->setModel(&table_);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // 10,000 rows need no measuring
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(view_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Grows by 30 per row up to a limit: 2 pendulums give 150 + 90 = 240, while 13 would give 570
    // and get 560.
    resize(420, std::min(560, 150 + 30 * (table_.pendulums() + 1)));
}

std::optional<Pose> ask_initial_pose(QWidget* parent, const QString& page_title, const Pose& pose) {
    InitialStateDialog dialog(parent, page_title, pose);
    dialog.setFont(parent ? parent->font() : dialog.font());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Copies the pose out before the dialog, which owns the table, is destroyed.
    return dialog.table().pose();
}
