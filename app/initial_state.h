// SPDX-License-Identifier: GPL-3.0-or-later
// "Initial state...": the start of a page typed as numbers. A table with a
// row for every pendulum ("pendulum #1" ... "pendulum #N") under a row "all"
// that sets every pendulum at once, and two columns, the angle in degrees
// and the rate in degrees per second. A cell takes what an edit of the page
// takes (the page's text conversions and their messages); bad text is
// refused with the message and the cell keeps its value. OK hands the pose
// to the page, which restarts from it; Cancel changes nothing.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTableView;

// The angles and rates of every pendulum, in radians and radians per unit
// time.
struct Pose {
    std::vector<double> angles;
    std::vector<double> rates;
};

// The table's rows and columns over a pose.
class PoseTable : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Angle, Rate };

    explicit PoseTable(Pose pose, QObject* parent = nullptr);

    const Pose& pose() const { return pose_; }
    int pendulums() const { return static_cast<int>(pose_.angles.size()); }

    // Row 0 is "all", row k pendulum k. A text that does not convert throws
    // the conversion's error (the page's message) and changes nothing; on
    // "all" it sets the column of every pendulum.
    void enter(int row, Column column, const QString& text);
    // The text a cell shows: the value in degrees (per second) as the edits
    // show numbers; on "all" the value every pendulum shares, else nothing.
    QString text(int row, Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit of a cell: through enter(); a refused text is reported as the
    // page's errors are, and the cell keeps its value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::vector<double>& column(Column c) { return c == Angle ? pose_.angles : pose_.rates; }
    const std::vector<double>& column(Column c) const { return c == Angle ? pose_.angles : pose_.rates; }

    Pose pose_;
};

// The dialog over a PoseTable; exec() and then pose() when it was accepted.
class InitialStateDialog : public QDialog {
    Q_OBJECT

public:
    InitialStateDialog(QWidget* parent, const QString& page_title, Pose pose);

    PoseTable& table() { return table_; }
    QTableView* view() const { return view_; }

private:
    PoseTable table_;
    QTableView* view_;
};

// Shows the dialog for the pose and gives the pose when the user accepts.
std::optional<Pose> ask_initial_pose(QWidget* parent, const QString& page_title, const Pose& pose);
