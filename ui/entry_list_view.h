// A list box of the main window (List1, List2) over an entry list model.
//
// The list's click is the user's pick of an entry: a mouse click on a row,
// also on the row already highlighted, or a key that moves the highlight or
// selects the row in hand (arrows, Page Up and Down, Home, End, a typed
// letter, Space). Nothing else picks: neither the focus coming to the list
// (Tab) nor any change the program makes to the list or its highlight.
//
// The model shows entries without the blanks and tabs at their ends
// (list_model.h); the view cuts a long entry at its edge instead of ending it
// with an ellipsis, and never scrolls sideways. Its rows all have the size of
// its last row, at least the width of the list, one under the other.
//
// Since every row has one size, the view places a row by arithmetic (row n
// lies n row heights from the top) and keeps nothing for each row: it never
// lays out the rows one by one. A list of a million entries shows and scrolls
// as fast as a short one, and rows another program appends cost the view a
// look at the new last row, not a layout of every row. The view scrolls by
// whole rows, as a list box does.
//
// It stays a QListView, so that assistive technology and the rest of the
// program see a list and its rows; but QListView's own layout, which keeps a
// place for every row, never runs: each function that would read it is the
// view's own here.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QSize>
#include <functional>

namespace tarvolin::ui {

class EntryListView : public QListView {
 public:
  explicit EntryListView(QWidget* parent = nullptr);

  // Runs with the row the user picked.
  void OnPick(std::function<void(int row)> pick) { pick_ = std::move(pick); }

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  // Both measure the rows again.
  void reset() override;
  void setRootIndex(const QModelIndex& index) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A changed entry is drawn again where it stands; only a change of the last
  // row can change the size of every row.
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QSize viewportSizeHint() const override;

 private:
  // The highlighted row, or -1.
  int SelectedRow() const;
  void Pick(int row);
  int Rows() const;
  // The size of every row (the last row's), measured when first needed.
  const QSize& RowSize() const;
  // The height of every row, at least 1.
  int RowHeight() const;
  // The width of every row: the last row's, at least the viewport's.
  int RowWidth() const;
  // The left edge of every row in the viewport.
  int RowLeft() const;
  // How many rows the viewport shows whole, at least 1.
  int RowsInView() const;
  // The row at y in the viewport (possibly outside the list).
  int RowAt(int y) const;
  // Takes the size of the last row as every row's; true when it changed.
  bool MeasureRows();
  // The index of row, in the view's column and root.
  QModelIndex Index(int row) const;

  std::function<void(int row)> pick_;
  QPersistentModelIndex pressed_;
  // The size of every row (the last row's); invalid until it is measured.
  mutable QSize row_size_;
};

}  // namespace tarvolin::ui
