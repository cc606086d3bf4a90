// The view of List1 and List2: a list view whose rows all have the size of
// its last row, laid out in batches.
#pragma once

#include <QListView>

namespace tarvolin::ui {

class EntryListView : public QListView {
 public:
  explicit EntryListView(QWidget* parent = nullptr);

 protected:
  // A changed entry is drawn again where it stands. Every row takes the size
  // of the last one, so only a change of the last row lays the rows out
  // again: Verify all changes entries one by one, and laying out every row of
  // a long list after each change would slow each of its passes.
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;
};

}  // namespace tarvolin::ui
