#include "ui/entry_list_view.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tarvolin::ui {

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  // Lays out a long list in batches, so the first paint need not wait for
  // every row of a large hosts file.
  setLayoutMode(QListView::Batched);
  setBatchSize(2000);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int EntryListView::SelectedRow() const {
  const QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return -1;
  const QModelIndex current = selection->currentIndex();
  if (current.isValid() && selection->isSelected(current)) return current.row();
  const QModelIndexList selected = selection->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void EntryListView::Pick(int row) {
  if (row >= 0 && pick_) pick_(row);
}

void EntryListView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  pressed_ = QPersistentModelIndex(
      event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex());
}

void EntryListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_.isValid()) return;
  pressed_ = QPersistentModelIndex();
  // The row highlighted by the press (or by a drag from it), whether or not
  // it was highlighted before.
  Pick(SelectedRow());
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
  const int before = SelectedRow();
  QListView::keyPressEvent(event);
  const int after = SelectedRow();
  if (after != before || event->key() == Qt::Key_Space) Pick(after);
}

void EntryListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                const QList<int>& roles) {
  const QAbstractItemModel* items = model();
  const bool last_row = items == nullptr || !bottom_right.isValid() ||
                        bottom_right.row() >= items->rowCount(rootIndex()) - 1;
  if (last_row) {
    QListView::dataChanged(top_left, bottom_right, roles);
  } else {
    // Past QListView's own, which lays out every row again.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::dataChanged(top_left, bottom_right, roles);
  }
}

}  // namespace tarvolin::ui
