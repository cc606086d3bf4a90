// A list view's model over one of the core's entry lists (List1, List2).
//
// The core owns the entries and tells the model of every change afterwards;
// the model turns each notice into the item-model signals, keeping its own
// row count so the view never sees a count that disagrees with the signals.
// Texts are made for display only when the view asks, so a list of hundreds
// of thousands of entries shows at once.
#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <string_view>

#include "core/entry_list.h"

namespace tarvolin::ui {

class EntryListModel : public QAbstractListModel, public core::ListObserver {
  Q_OBJECT

 public:
  explicit EntryListModel(core::EntryList& list, QObject* parent = nullptr);
  ~EntryListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // The same index as the base class's, without its calls back into the
  // model.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The display form of an entry: bytes decoded, tabs expanded to the next
  // multiple of eight columns, the blanks and tabs at either end of the line
  // (which the file keeps) left out.
  static QString DisplayText(std::string_view entry);

  void OnReset() override;
  void OnAppended(std::size_t first, std::size_t count) override;
  void OnReplaced(std::size_t index) override;
  void OnRemoved(std::size_t index) override;

 private:
  core::EntryList& list_;
  int rows_ = 0;
};

}  // namespace tarvolin::ui
