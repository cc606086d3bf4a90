#include "ui/entry_list_view.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace tarvolin::ui {

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  // Lays out a long list in batches, so the first paint need not wait for
  // every row of a large hosts file.
  setLayoutMode(QListView::Batched);
  setBatchSize(20000);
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
  LayOutWaitingRows();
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

void EntryListView::doItemsLayout() {
  // Every row, from the first, is laid out now or by the batches it starts.
  waiting_from_ = -1;
  QListView::doItemsLayout();
}

bool EntryListView::BelowViewport(int row) const {
  const QRect place = visualRect(model()->index(row, 0, rootIndex()));
  return place.isValid() && place.top() >= viewport()->height();
}

void EntryListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // Rows appended after a laid-out row below the viewport need no layout
  // yet; QListView's own would lay out every row again.
  if (!parent.isValid() && model() != nullptr && end == model()->rowCount() - 1 &&
      (waiting_from_ >= 0 || (start > 0 && BelowViewport(start - 1)))) {
    if (waiting_from_ < 0) waiting_from_ = start;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    QAbstractItemView::rowsInserted(parent, start, end);
    return;
  }
  QListView::rowsInserted(parent, start, end);
}

void EntryListView::LayOutWaitingRows() {
  if (waiting_from_ < 0) return;
  setLayoutMode(QListView::SinglePass);
  doItemsLayout();
  setLayoutMode(QListView::Batched);
}

void EntryListView::LayOutWaitingRowsInSight() {
  if (waiting_from_ < 0 || BelowViewport(waiting_from_ - 1)) return;
  // Once the scroll or resize under way is over.
  QTimer::singleShot(0, this, [this] {
    if (waiting_from_ >= 0 && !BelowViewport(waiting_from_ - 1)) LayOutWaitingRows();
  });
}

void EntryListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (waiting_from_ >= 0 && index.isValid() && index.row() >= waiting_from_) LayOutWaitingRows();
  QListView::scrollTo(index, hint);
}

void EntryListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  LayOutWaitingRowsInSight();
}

void EntryListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  LayOutWaitingRowsInSight();
}

bool EntryListView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      LayOutWaitingRows();
      break;
    default:
      break;
  }
  return QListView::viewportEvent(event);
}

}  // namespace tarvolin::ui
