#pragma once
#include <QAbstractItemModel>

#include "core/FieldTree.h"

// Shows a FieldTree in a QTreeView: structure names with "()" in bold, even siblings shaded.
class FieldTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit FieldTreeModel(QObject* parent = nullptr);

    // Replaces the shown tree.
    void SetTree(FieldTree tree);
    void Clear();
    const FieldTree& Tree() const { return tree_; }
    FieldTree::Node NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(FieldTree::Node node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    FieldTree tree_;
};
