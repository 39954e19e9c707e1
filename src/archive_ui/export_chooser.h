#pragma once
// The window that asks which notebooks go into an archive: one tick box a
// notebook, in the order given. The rows live in a model behind one
// scrolling list, so a library of thousands of notebooks opens at once.

#include <QAbstractListModel>
#include <QDialog>
#include <QStringList>

#include <vector>

class QListView;
class QPushButton;

namespace voskel {

class Theme;

class ExportChoiceModel : public QAbstractListModel {
public:
    ExportChoiceModel(QStringList labels, std::vector<bool> ticks, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool ticked(int row) const { return _ticks[size_t(row)]; }

private:
    QStringList _labels;
    std::vector<bool> _ticks;
};

class ExportChooser : public QDialog {
public:
    // `paths` are the notebooks, `ticked` says which start ticked.
    ExportChooser(QWidget* parent, const Theme& theme, const QStringList& paths, const std::vector<bool>& ticked);

    // The ticked notebooks in list order.
    QStringList ticked() const;

    QListView* list() const { return _list; }
    ExportChoiceModel* model() const { return _model; }
    QPushButton* export_button() const { return _export; }
    QPushButton* cancel_button() const { return _cancel; }

    // "Plans.vsk   (Work)".
    static QString label_for(const QString& path);

private:
    QStringList _paths;
    ExportChoiceModel* _model;
    QListView* _list;
    QPushButton* _export;
    QPushButton* _cancel;
};

}  // namespace voskel
