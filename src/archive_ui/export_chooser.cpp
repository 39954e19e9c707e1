/*
 * Lets the user pick notebooks from a scrolling list and gives back the paths of the ticked rows.
 * Paths, labels and ticks run in one shared order, so a row number is what ties a box to its
 * notebook. A click passes from the view through the delegate to the model's setData, whose change
 * signal makes the view redraw the row. The ticks stay readable after Cancel as well, so a caller
 * has to look at the dialog's result before it uses them.
 */
#include "archive_ui/export_chooser.h"

#include "library/cabinet.h"
#include "theme/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace voskel {

namespace {

// A row's text is the label of its box: a click that ends anywhere on the
// row ticks or unticks it, as a click on the box does. The press still picks
// the row as the view's current one, so the keys go on from there.
class RowTicks : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returning setData's result marks the click as handled, so the base delegate does not toggle
    // the same box a second time. Other events, such as the space key on the current row, go on to
    // the base delegate, which does its own toggling.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease && (index.flags() & Qt::ItemIsUserCheckable) &&
            (index.flags() & Qt::ItemIsEnabled)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the row, after the pointer was dragged away, does not toggle it
            // here.
            if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
                const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

}  // namespace

ExportChoiceModel::ExportChoiceModel(QStringList labels, std::vector<bool> ticks, QObject* parent)
    : QAbstractListModel(parent), _labels(std::move(labels)), _ticks(std::move(ticks))
{
    // Keeps one tick for each label, so that a row number valid for one list is valid for the
    // other. With five labels and three ticks, rows 3 and 4 start unticked; surplus ticks are cut
    // off. The size comes from the member because the parameter has been moved from.
    _ticks.resize(size_t(_labels.size()), false);
}

int ExportChoiceModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children, and the count belongs to the invalid root index.
    return parent.isValid() ? 0 : int(_labels.size());
}

QVariant ExportChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _labels.size())
        return {};
    if (role == Qt::DisplayRole)
        return _labels[index.row()];
    if (role == Qt::CheckStateRole)
        return _ticks[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ExportChoiceModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    // Anything but Checked, a partial state included, is stored as unticked.
    _ticks[size_t(index.row())] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ExportChoiceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the checkable flag neither the row delegate nor its base class would toggle the box.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QString ExportChooser::label_for(const QString& path)
{
    const QFileInfo info(path);
    // The text is for display; results are found by row, so two notebooks with equal labels do not
    // get mixed up.
    return info.fileName() + QStringLiteral("   (") + cabinet_name(info.path()) + u')';
}

ExportChooser::ExportChooser(QWidget* parent, const Theme& theme, const QStringList& paths,
                             const std::vector<bool>& ticked)
    : QDialog(parent, Qt::Tool), _paths(paths)
{
    setWindowTitle(QStringLiteral("Export notebooks"));
    setModal(true);
    Theme::ensure().follow_role(this, QPalette::Window, "window");
    setAutoFillBackground(true);

    QStringList labels;
    labels.reserve(paths.size());
    for (const QString& path : paths)
        labels.append(label_for(path));
    _model = new ExportChoiceModel(std::move(labels), ticked, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Choose the notebooks to package into one file:"), this);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(heading);
    column->addSpacing(10);

    _list = new QListView(this);
    // Rows of one height let the view lay out thousands without measuring each.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // This keeps text editors from opening. The view still offers mouse and key events to the
    // delegate, which is how ticking works.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setModel(_model);
    _list->setItemDelegate(new RowTicks(_list));
    if (_model->rowCount() > 0)
        _list->setCurrentIndex(_model->index(0));
    column->addWidget(_list, 1);
    column->addSpacing(14);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    _export = new QPushButton(QStringLiteral("Export"), this);
    theme.style_button(_export, ButtonKind::Primary);
    // Enter presses Export. Cancel has auto-default off, so it does not take over that role when
    // it gains focus.
    _export->setDefault(true);
    _export->setAutoDefault(true);
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    theme.style_button(_cancel, ButtonKind::Tool);
    _cancel->setAutoDefault(false);
    row->addWidget(_export);
    row->addStretch(1);
    row->addWidget(_cancel);
    column->addLayout(row);

    setTabOrder(_list, _export);
    setTabOrder(_export, _cancel);
    connect(_export, &QPushButton::clicked, this, &QDialog::accept);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 420);
    _list->setFocus();
}

QStringList ExportChooser::ticked() const
{
    QStringList out;
    for (int i = 0; i < _paths.size(); ++i)
        if (_model->ticked(i))
            out.append(_paths[i]);
    return out;
}

}  // namespace voskel
