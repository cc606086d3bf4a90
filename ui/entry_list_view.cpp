#include "ui/entry_list_view.h"

#include <QAbstractItemModel>

namespace tarvolin::ui {

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  // Lays out a long list in batches, so the first paint need not wait for
  // every row of a large hosts file.
  setLayoutMode(QListView::Batched);
  setBatchSize(2000);
}

void EntryListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                const QList<int>& roles) {
  const QAbstractItemModel* items = model();
  const bool last_row = items == nullptr || !bottom_right.isValid() ||
                        bottom_right.row() >= items->rowCount(rootIndex()) - 1;
  if (last_row) {
    QListView::dataChanged(top_left, bottom_right, roles);
  } else {
    QAbstractItemView::dataChanged(top_left, bottom_right, roles);
  }
}

}  // namespace tarvolin::ui
