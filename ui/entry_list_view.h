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
// its last row, laid out in batches.
//
// Rows appended below what the view shows (another program appending to a
// long hosts file) are laid out when they are first needed: when the view
// scrolls or grows to show where they begin, when the user presses a key or
// the mouse in the list, or when the program scrolls to one of them. Until
// then nothing of the view changes, so that following an append costs the
// view nothing, not a layout of every row.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <functional>

namespace tarvolin::ui {

class EntryListView : public QListView {
 public:
  explicit EntryListView(QWidget* parent = nullptr);

  // Runs with the row the user picked.
  void OnPick(std::function<void(int row)> pick) { pick_ = std::move(pick); }

  // Both lay out the rows whose layout waits: all rows, and what the program
  // scrolls to.
  void doItemsLayout() override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A changed entry is drawn again where it stands. Every row takes the size
  // of the last one, so only a change of the last row lays the rows out
  // again: Verify all changes entries one by one, and laying out every row of
  // a long list after each change would slow each of its passes.
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // The highlighted row, or -1.
  int SelectedRow() const;
  void Pick(int row);
  // Whether row, laid out, lies below the viewport.
  bool BelowViewport(int row) const;
  // Lays out the rows whose layout waits, all at once: what the user does
  // next may go to the last of them.
  void LayOutWaitingRows();
  // When the view shows where the waiting rows begin, lays them out.
  void LayOutWaitingRowsInSight();

  std::function<void(int row)> pick_;
  QPersistentModelIndex pressed_;
  // Rows from this one on wait for their layout; -1 when none wait.
  int waiting_from_ = -1;
};

}  // namespace tarvolin::ui
