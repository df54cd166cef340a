#pragma once

// A list model over rows that each carry a key. setRows() turns a new list into row removals,
// a reordering, insertions and changes, each a batch over contiguous rows, and never a reset:
// views keep their scroll position, current row and selection while data flows.

#include <QAbstractListModel>
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "views/connection/release_later.h"

namespace velmora::views {

template <class T>
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  const std::vector<T>& rows() const { return rows_; }
  const T& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
  const std::string& keyAt(int r) const { return keys_[static_cast<std::size_t>(r)]; }
  // The row of a key, or -1.
  int rowOfKey(const std::string& key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin());
  }

  // Shows `rows` (whose keys are given alongside, one per row) in place of the current rows.
  void setRows(std::vector<T> rows, std::vector<std::string> keys) {
    // A key given twice stays apart: the later ones get their occurrence number.
    std::unordered_map<std::string, int> next;
    next.reserve(keys.size() * 2);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (next.emplace(keys[i], static_cast<int>(i)).second) continue;
      for (int n = 1;; ++n) {
        std::string k = keys[i] + '\x1f' + std::to_string(n);
        if (next.emplace(k, static_cast<int>(i)).second) {
          keys[i] = std::move(k);
          break;
        }
      }
    }
    removeGone(next);
    reorder(next);
    insertNew(rows, keys);
    updateChanged(std::move(rows));
  }

 private:
  void removeGone(const std::unordered_map<std::string, int>& next) {
    int i = static_cast<int>(keys_.size()) - 1;
    while (i >= 0) {
      if (next.count(keys_[static_cast<std::size_t>(i)])) {
        --i;
        continue;
      }
      const int last = i;
      while (i > 0 && !next.count(keys_[static_cast<std::size_t>(i - 1)])) --i;
      beginRemoveRows({}, i, last);
      rows_.erase(rows_.begin() + i, rows_.begin() + last + 1);
      keys_.erase(keys_.begin() + i, keys_.begin() + last + 1);
      endRemoveRows();
      --i;
    }
  }

  // The remaining rows in the order of the new list (a layout change: views map their
  // current and selected rows along).
  void reorder(const std::unordered_map<std::string, int>& next) {
    std::vector<int> target(keys_.size());
    bool ordered = true;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      target[i] = next.at(keys_[i]);
      if (i && target[i] < target[i - 1]) ordered = false;
    }
    if (ordered) return;
    emit layoutAboutToBeChanged();
    std::vector<int> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return target[a] < target[b]; });
    std::vector<int> newRowOf(order.size());
    std::vector<T> rows;
    std::vector<std::string> keys;
    rows.reserve(order.size());
    keys.reserve(order.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
      newRowOf[static_cast<std::size_t>(order[p])] = static_cast<int>(p);
      rows.push_back(std::move(rows_[static_cast<std::size_t>(order[p])]));
      keys.push_back(std::move(keys_[static_cast<std::size_t>(order[p])]));
    }
    rows_ = std::move(rows);
    keys_ = std::move(keys);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& idx : from) to << index(newRowOf[static_cast<std::size_t>(idx.row())]);
    changePersistentIndexList(from, to);
    emit layoutChanged();
  }

  // The rows kept so far appear in the new list in the same order, so every other key of the
  // new list is new: runs of them are inserted where they stand.
  void insertNew(const std::vector<T>& rows, const std::vector<std::string>& keys) {
    std::size_t pos = 0;
    std::size_t n = 0;
    while (n < keys.size()) {
      if (pos < keys_.size() && keys_[pos] == keys[n]) {
        ++pos;
        ++n;
        continue;
      }
      const std::size_t start = n;
      while (n < keys.size() && !(pos < keys_.size() && keys_[pos] == keys[n])) ++n;
      const int first = static_cast<int>(pos);
      beginInsertRows({}, first, first + static_cast<int>(n - start) - 1);
      rows_.insert(rows_.begin() + first, rows.begin() + start, rows.begin() + n);
      keys_.insert(keys_.begin() + first, keys.begin() + start, keys.begin() + n);
      endInsertRows();
      pos += n - start;
    }
  }

  void updateChanged(std::vector<T> rows) {
    int first = -1;
    for (std::size_t r = 0; r <= rows.size(); ++r) {
      const bool changed = r < rows.size() && !(rows_[r] == rows[r]);
      if (changed) {
        std::swap(rows_[r], rows[r]);  // the old row goes with the rest, below
        if (first < 0) first = static_cast<int>(r);
      } else if (first >= 0) {
        emit dataChanged(index(first), index(static_cast<int>(r) - 1));
        first = -1;
      }
    }
    releaseLater(std::move(rows));
  }

  std::vector<T> rows_;
  std::vector<std::string> keys_;
};

}  // namespace velmora::views
