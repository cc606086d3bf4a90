/*
 * Implements the fixed-row list. RowSize measures the last row once and caches the size. Every
 * place (visualRect, indexAt, RowAt, the offsets, the scroll range) is that size times a row
 * number. The scroll bar's value is the top row's number, and verticalOffset turns it into pixels.
 * Model signals, resets and root changes clear or re-measure the cached size, and refresh geometry
 * only when they must. Mouse release and key presses turn highlight changes into picks through the
 * OnPick callback.
 */
#include "ui/entry_list_view.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QCursor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarvolin::ui {

namespace {

// Row number times row height is computed in 64 bits and clamped here, so a huge list saturates at
// the int range instead of wrapping.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

EntryListView::EntryListView(QWidget* parent) : QListView(parent) {
  // Every row has the size of the last one: the view relies on it.
  setUniformItemSizes(true);
  // The scroll bar counts rows, whatever the style prefers.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int EntryListView::SelectedRow() const {
  const QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return -1;
  const QModelIndex current = selection->currentIndex();
  // The current index counts only while selected; otherwise the first selected index is used, so a
  // selection made without moving the current index still counts.
  if (current.isValid() && selection->isSelected(current)) return current.row();
  const QModelIndexList selected = selection->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void EntryListView::Pick(int row) {
  // A row of −1 (nothing highlighted) or a missing callback picks nothing.
  if (row >= 0 && pick_) pick_(row);
}

int EntryListView::Rows() const {
  const QAbstractItemModel* items = model();
  return items == nullptr ? 0 : items->rowCount(rootIndex());
}

QModelIndex EntryListView::Index(int row) const {
  const QAbstractItemModel* items = model();
  return items == nullptr ? QModelIndex() : items->index(row, modelColumn(), rootIndex());
}

const QSize& EntryListView::RowSize() const {
  // Measured on the last row with the view's item option, as its delegate would draw it.
  if (!row_size_.isValid()) {
    QSize size(0, 0);
    const int rows = Rows();
    if (rows > 0) {
      const QModelIndex last = Index(rows - 1);
      QStyleOptionViewItem option;
      initViewItemOption(&option);
      if (QAbstractItemDelegate* delegate = itemDelegateForIndex(last)) {
        size = delegate->sizeHint(option, last);
      }
    }
    // An empty list or a zero-height hint falls back to the font's line height (at least 1), so
    // dividing by the row height is always defined.
    if (size.height() < 1) size.setHeight(std::max(1, fontMetrics().height()));
    size.setWidth(std::max(0, size.width()));
    row_size_ = size;
  }
  return row_size_;
}

int EntryListView::RowHeight() const { return RowSize().height(); }

int EntryListView::RowWidth() const { return std::max(viewport()->width(), RowSize().width()); }

int EntryListView::RowLeft() const {
  // A row wider than the list starts at the list's leading edge.
  return isRightToLeft() ? viewport()->width() - RowWidth() : 0;
}

// Example: a 100 px viewport with 17 px rows shows 5; a viewport shorter than one row still counts
// 1.
int EntryListView::RowsInView() const { return std::max(1, viewport()->height() / RowHeight()); }

int EntryListView::RowAt(int y) const {
  const std::int64_t from_top = std::int64_t{y} + verticalOffset();
  const std::int64_t height = RowHeight();
  // Rounded down, also above the first row.
  return ClampToInt(from_top >= 0 ? from_top / height : (from_top - height + 1) / height);
}

bool EntryListView::MeasureRows() {
  const QSize before = row_size_;
  row_size_ = QSize();
  // Comparing with the old size lets callers skip relayout and repaint when the last row still
  // measures the same.
  return RowSize() != before;
}

QRect EntryListView::visualRect(const QModelIndex& index) const {
  // An index of another model, root or column, or past the end, has no place in this list.
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
      index.column() != modelColumn() || index.row() >= Rows()) {
    return {};
  }
  const int height = RowHeight();
  // Example: row 10, 20 px rows, scroll value 3 gives an offset of 60 px and a top of 140.
  return {RowLeft(), ClampToInt(std::int64_t{index.row()} * height - verticalOffset()), RowWidth(),
          height};
}

QModelIndex EntryListView::indexAt(const QPoint& point) const {
  const int row = RowAt(point.y());
  // Points left or right of the row span, or above or below the rows, hit no index.
  if (row < 0 || row >= Rows() || point.x() < RowLeft() || point.x() >= RowLeft() + RowWidth()) {
    return {};
  }
  return Index(row);
}

int EntryListView::horizontalOffset() const { return 0; }

int EntryListView::verticalOffset() const {
  // Example: scroll value 3 with 20 px rows gives 60 px.
  return ClampToInt(std::int64_t{verticalScrollBar()->value()} * RowHeight());
}

void EntryListView::updateGeometries() {
  const int rows = Rows();
  const int height = RowHeight();
  const int shown = viewport()->height();
  const std::int64_t whole = std::int64_t{rows} * height;
  // By whole rows: at the end, the last row shows at the bottom.
  const int page = whole > shown ? RowsInView() : rows;
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, rows - page));
  horizontalScrollBar()->setRange(0, 0);
  // Past QListView's own, which reads a layout of every row.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::updateGeometries();
}

void EntryListView::doItemsLayout() {
  // Clears and measures the row size anew in place of QListView's per-row layout.
  MeasureRows();
  // Past QListView's own, which lays out every row.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::doItemsLayout();
}

void EntryListView::reset() {
  // Cleared before the base reset, so the next query measures the new contents.
  row_size_ = QSize();
  QListView::reset();
}

void EntryListView::setRootIndex(const QModelIndex& index) {
  row_size_ = QSize();
  QListView::setRootIndex(index);
}

void EntryListView::scrollContentsBy(int /*dx*/, int dy) {
  // The list never scrolls sideways.
  const std::int64_t pixels = std::int64_t{dy} * RowHeight();
  if (pixels == 0) return;
  // A shift of a whole viewport or more leaves nothing to reuse, so everything is repainted
  // instead of scrolled.
  if (pixels >= viewport()->height() || -pixels >= viewport()->height()) {
    viewport()->update();
  } else {
    viewport()->scroll(0, static_cast<int>(pixels));
  }
}

void EntryListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  const QRect place = visualRect(index);
  if (!place.isValid()) return;
  const QRect area = viewport()->rect();
  // A row already wholly in sight only needs repainting, with no scroll.
  if (hint == EnsureVisible && place.top() >= area.top() && place.bottom() <= area.bottom()) {
    viewport()->update(place);
    return;
  }
  const int row = index.row();
  const int shown = RowsInView();
  int top = verticalOffset() / RowHeight();
  // EnsureVisible becomes PositionAtTop for a row above the view, else PositionAtBottom.
  if (hint == EnsureVisible) hint = place.top() < area.top() ? PositionAtTop : PositionAtBottom;
  switch (hint) {
    case PositionAtTop:
      top = row;
      break;
    case PositionAtBottom:
      top = row - shown + 1;
      break;
    case PositionAtCenter:
      // Example: row 50 with 5 rows shown puts the top at 46 for PositionAtBottom and 48 for
      // PositionAtCenter.
      top = row - (shown - 1) / 2;
      break;
    case EnsureVisible:
      break;
  }
  top = std::max(0, top);
  // A top past the end is limited by the scroll bar's range.
  verticalScrollBar()->setValue(top);
}

QModelIndex EntryListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
  const int rows = Rows();
  // An empty list has nowhere to go; without a current row, any move lands on the first.
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return Index(0);
  int row = current.row();
  switch (action) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      // A page keeps one row of the one before in sight.
      row -= std::max(1, RowsInView() - 1);
      break;
    case MovePageDown:
      row += std::max(1, RowsInView() - 1);
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = rows - 1;
      break;
    // The list has one column, so sideways keys keep the row.
    case MoveLeft:
    case MoveRight:
      break;
  }
  return Index(std::clamp(row, 0, rows - 1));
}

void EntryListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return;
  const QRect area = rect.normalized();
  const int last = Rows() - 1;
  const int first_row = std::max(0, RowAt(area.top()));
  const int last_row = std::min(last, RowAt(area.bottom()));
  QItemSelection rows;
  // A rectangle beside the rows selects nothing. The command still runs with an empty selection,
  // so a clearing flag still clears.
  if (first_row <= last_row && area.right() >= RowLeft() && area.left() < RowLeft() + RowWidth()) {
    rows.select(Index(first_row), Index(last_row));
  }
  selection->select(rows, command);
}

QRegion EntryListView::visualRegionForSelection(const QItemSelection& selection) const {
  // Only what lies in sight: a selection may hold every row.
  const int first_shown = std::max(0, RowAt(0));
  const int last_shown = RowAt(viewport()->height());
  const int height = RowHeight();
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    // Ranges under another root, or not covering the view's column, draw nothing here.
    if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn() ||
        range.right() < modelColumn()) {
      continue;
    }
    const int top = std::max(range.top(), first_shown);
    const int bottom = std::min(range.bottom(), last_shown);
    if (top > bottom) continue;
    region +=
        QRect(RowLeft(), visualRect(Index(top)).top(), RowWidth(), (bottom - top + 1) * height);
  }
  return region;
}

void EntryListView::paintEvent(QPaintEvent* event) {
  const int rows = Rows();
  if (rows == 0) return;
  const QRect area = event->rect();
  // Only rows the update rectangle touches are painted, found by arithmetic.
  const int first = std::max(0, RowAt(area.top()));
  const int last = std::min(rows - 1, RowAt(area.bottom()));
  if (first > last) return;

  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State state = option.state;
  const bool enabled = (state & QStyle::State_Enabled) != 0;
  const QModelIndex current = currentIndex();
  // The current row is drawn with focus only while the view or its viewport has focus.
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QItemSelectionModel* selection = selectionModel();
  const QModelIndex hover =
      viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = Index(row);
    option.rect = visualRect(index);
    option.state = state;
    if (selection != nullptr && selection->isSelected(index))
      option.state |= QStyle::State_Selected;
    // Disabled rows get the disabled palette only while the view itself is enabled; a disabled
    // view keeps its base state for every row.
    if (enabled) {
      const bool item_enabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
      if (!item_enabled) option.state &= ~QStyle::State_Enabled;
      option.palette.setCurrentColorGroup(item_enabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus && index == current) option.state |= QStyle::State_HasFocus;
    option.state.setFlag(QStyle::State_MouseOver, index == hover);
    option.features.setFlag(QStyleOptionViewItem::Alternate,
                            alternatingRowColors() && (row & 1) != 0);
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index)) {
      delegate->paint(&painter, option, index);
    }
  }
}

void EntryListView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  // Only a left press on a row is remembered; any other press clears it, so its release picks
  // nothing.
  pressed_ = QPersistentModelIndex(
      event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex());
}

void EntryListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  // If the pressed row was removed before release, the persistent index is invalid and nothing is
  // picked.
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
  // The highlight is compared before and after the base key handling: a moved highlight picks the
  // new row, and Space picks even without a move.
  if (after != before || event->key() == Qt::Key_Space) Pick(after);
}

void EntryListView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                const QList<int>& roles) {
  // Past QListView's own, which lays out every row again.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::dataChanged(top_left, bottom_right, roles);
  // Only a change reaching the last row can change the shared size; an invalid bottom-right also
  // measures again.
  if (bottom_right.isValid() && bottom_right.row() < Rows() - 1) return;
  // Geometry and paint are refreshed only if the size changed, since rows that moved were already
  // redrawn by the base call.
  if (MeasureRows()) {
    updateGeometries();
    viewport()->update();
  }
}

void EntryListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // Past QListView's own, which lays out every row again.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::rowsInserted(parent, start, end);
  if (parent != rootIndex()) return;
  // Measured only when the insert reaches the new last row, as the && skips it otherwise; the
  // scroll range is always refreshed, since the row count changed.
  const bool resized = end >= Rows() - 1 && MeasureRows();
  updateGeometries();
  // Rows appended below what the list shows change nothing in sight.
  if (resized || visualRect(Index(start)).top() < viewport()->height()) viewport()->update();
}

void EntryListView::resizeEvent(QResizeEvent* event) {
  // Past QListView's own, which may lay out every row again.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::resizeEvent(event);
}

void EntryListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
  // As QListView tells assistive technology, with the row as the child.
  if (QAccessible::isActive()) {
    if (!selected.isEmpty() && selected.constFirst().isValid()) {
      QAccessibleEvent added(this, QAccessible::SelectionAdd);
      added.setChild(selected.constFirst().top());
      QAccessible::updateAccessibility(&added);
    }
    if (!deselected.isEmpty() && deselected.constFirst().isValid()) {
      QAccessibleEvent removed(this, QAccessible::SelectionRemove);
      removed.setChild(deselected.constFirst().top());
      QAccessible::updateAccessibility(&removed);
    }
  }
#endif
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::selectionChanged(selected, deselected);
}

void EntryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
  // Reported only with focus, so moving the current row in code while the focus is elsewhere tells
  // assistive technology nothing.
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(current.row());
    QAccessible::updateAccessibility(&focused);
  }
#endif
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  QAbstractItemView::currentChanged(current, previous);
}

QSize EntryListView::viewportSizeHint() const {
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  return QAbstractItemView::viewportSizeHint();
}

}  // namespace tarvolin::ui
