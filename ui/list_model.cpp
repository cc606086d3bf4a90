/*
 * Shows a core EntryList through a Qt list model. The model registers as the list's observer in
 * its constructor and unregisters in its destructor. rows_ holds the count the views have been
 * told, and it changes only between the matching begin and end calls. A notice that does not fit
 * rows_ rebuilds the views from the list. Display text is made from the live entry on each data
 * request.
 */
#include "ui/list_model.h"

#include <limits>
#include <string>

#include "core/text.h"
#include "ui/bytes_text.h"

namespace tarvolin::ui {

namespace {

// Qt counts rows as int, so a larger count is capped at INT_MAX.
int ClampRows(std::size_t count) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
  return static_cast<int>(count < kMax ? count : kMax);
}

}  // namespace

EntryListModel::EntryListModel(core::EntryList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), rows_(ClampRows(list.Count())) {
  list_.SetObserver(this);
}

EntryListModel::~EntryListModel() { list_.SetObserver(nullptr); }

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QModelIndex EntryListModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || row >= rows_ || column != 0 || parent.isValid()) return {};
  return createIndex(row, column);
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0) return {};
  const auto row = static_cast<std::size_t>(index.row());
  // This check is against the list's live count, not rows_, so a row the list no longer holds
  // gives an empty value.
  if (row >= list_.Count()) return {};
  return DisplayText(list_.View(row));
}

QString EntryListModel::DisplayText(std::string_view entry) {
  // The list shows a line without the blanks and tabs at its ends, which the
  // file keeps.
  entry = core::TrimBlanksAndTabs(entry);
  // A line without tabs needs no column counting.
  if (entry.find('\t') == std::string_view::npos) return BytesToText(entry);
  QString text = BytesToText(entry);
  QString shown;
  shown.reserve(text.size() + 16);
  for (const QChar ch : text) {
    if (ch == QLatin1Char('\t')) {
      // For example, in "ab\tc" the tab follows two characters, so six blanks move 'c' to column
      // 8. A tab that is already at column 8 gets a full eight blanks.
      shown.append(QString(8 - shown.size() % 8, QLatin1Char(' ')));
    } else {
      shown.append(ch);
    }
  }
  return shown;
}

void EntryListModel::OnReset() {
  beginResetModel();
  rows_ = ClampRows(list_.Count());
  endResetModel();
}

void EntryListModel::OnAppended(std::size_t first, std::size_t count) {
  const int new_rows = ClampRows(list_.Count());
  // This also returns when the capped count has not grown, for instance at INT_MAX.
  if (count == 0 || new_rows <= rows_) return;
  if (static_cast<std::size_t>(rows_) != first) {
    // A notice that does not follow on from what the views know: start over.
    OnReset();
    return;
  }
  // For example, with rows_ at 5, first at 5 and a list of 8, rows 5 to 7 are inserted.
  beginInsertRows(QModelIndex(), rows_, new_rows - 1);
  rows_ = new_rows;
  endInsertRows();
}

void EntryListModel::OnReplaced(std::size_t index) {
  // A row that the views do not know yet is ignored here.
  if (index >= static_cast<std::size_t>(rows_)) return;
  const QModelIndex changed = this->index(static_cast<int>(index));
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void EntryListModel::OnRemoved(std::size_t index) {
  if (index >= static_cast<std::size_t>(rows_)) {
    OnReset();
    return;
  }
  const int row = static_cast<int>(index);
  beginRemoveRows(QModelIndex(), row, row);
  --rows_;
  endRemoveRows();
  // If the count still differs after one row goes, the views are rebuilt.
  if (rows_ != ClampRows(list_.Count())) OnReset();
}

}  // namespace tarvolin::ui
