/*
 * Exposes a FieldTree to Qt item views as a one-column tree. Each model index carries its
 * FieldTree node in its internal id, and NodeOf maps an invalid index back to the top node, so
 * index, parent and rowCount all walk the tree through the same Children, Parent and Row lookups.
 */
#include "browser/FieldTreeModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

FieldTreeModel::FieldTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// The reset brackets the swap so that views discard every index carrying a node of the old tree.
void FieldTreeModel::SetTree(FieldTree tree) {
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

void FieldTreeModel::Clear() {
    SetTree(FieldTree());
}

FieldTree::Node FieldTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<FieldTree::Node>(index.internalId()) : FieldTree::kTop;
}

QModelIndex FieldTreeModel::IndexOf(FieldTree::Node node) const {
    if (node == FieldTree::kTop || !tree_.Valid(node)) return {};
    return createIndex(tree_.Row(node), 0, static_cast<quintptr>(node));
}

QModelIndex FieldTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& children = tree_.Children(NodeOf(parent));
    // Out-of-range rows and any column other than 0 give an invalid index instead of reading past
    // Children.
    if (column != 0 || row < 0 || row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex FieldTreeModel::parent(const QModelIndex& child) const {
    const FieldTree::Node node = NodeOf(child);
    if (node == FieldTree::kTop) return {};
    const FieldTree::Node up = tree_.Parent(node);
    // Children of the top node have no visible parent, so Qt gets an invalid index for them rather
    // than one standing for kTop.
    if (up == FieldTree::kTop) return {};
    return createIndex(tree_.Row(up), 0, static_cast<quintptr>(up));
}

int FieldTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.column() > 0) return 0;
    return static_cast<int>(tree_.Children(NodeOf(parent)).size());
}

int FieldTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FieldTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const FieldTree::Node node = NodeOf(index);
    const std::string& text = tree_.Text(node);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:  // the whole line, also where the pane is narrow
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        case Qt::FontRole:
            if (text.find("()") != std::string::npos) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::BackgroundRole:
            // Even positions among siblings are shaded, counting from 0.
            if (index.row() % 2 == 0) return QBrush(QColor(0xF6, 0xF6, 0xF6));
            return {};
        default:
            return {};
    }
}
