#pragma once

// A list model over rows that each carry a key. setRows() turns a new list into row removals,
// a reordering, insertions and changes, each a batch over contiguous rows, and never a reset:
// views keep their scroll position, current row and selection while data flows.
//
// The rows are not copied: the model shows pointers into a list held by whoever made it (an
// engine answer of thousands of connections is shown, filtered or not, without copying one).
// Keys (string views into the rows, or numbers) are compared and hashed, never copied either.
//
// Matching thousands of keys and comparing the rows kept is most of a refresh: prepare() does
// it on any thread against a snapshot() of the rows shown; apply() then only announces the
// batches (and prepares again, here, when the rows changed in between).

#include <QAbstractListModel>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/connection/release_later.h"

namespace velmora::views {

template <class T, class Key>
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  const std::vector<const T*>& rows() const { return rows_; }
  const T& row(int r) const { return *rows_[static_cast<std::size_t>(r)]; }
  // The key of a row as text; a key given more than once gets its occurrence number.
  std::string keyAt(int r) const {
    const Slot& s = keys_[static_cast<std::size_t>(r)];
    std::string text = keyText(s.key);
    if (s.occurrence) (text += '\x1f') += std::to_string(s.occurrence);
    return text;
  }
  // The row of a key (as keyAt gives it), or -1.
  int rowOfKey(const std::string& key) const {
    for (int r = 0; r < rowCount(); ++r)
      if (keyAt(r) == key) return r;
    return -1;
  }

 private:
  struct Slot;

 public:
  // The rows shown at one refresh: what prepare() compares a new list with. The records live
  // as long as the model shows them.
  struct Snapshot {
    std::uint64_t generation = 0;
    std::vector<const T*> rows;
    std::vector<Slot> keys;
  };
  // A refresh worked out: the new rows and, for the rows of its snapshot, where each goes.
  struct Refresh {
    std::uint64_t generation = 0;  // of the snapshot it was worked out against
    std::shared_ptr<const std::vector<T>> held;
    std::vector<const T*> rows;
    std::vector<Slot> keys;
    std::vector<int> target;    // per row of the snapshot: its row in the new list, or -1
    std::vector<char> kept;     // per new row: a row of the snapshot
    std::vector<char> changed;  // per new row: a kept row whose entry differs
  };

  Snapshot snapshot() const { return Snapshot{generation_, rows_, keys_}; }

  // Works out showing `rows` (pointers into `held`, each with its key) in place of the rows of
  // `from`. Touches nothing of the model: runs on any thread.
  static Refresh prepare(const Snapshot& from, std::shared_ptr<const std::vector<T>> held,
                         std::vector<const T*> rows, const std::vector<Key>& keys) {
    Refresh r;
    r.generation = from.generation;
    r.keys.resize(keys.size());
    Index byKey(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      r.keys[i] = Slot(keys[i], 0);
      while (!byKey.insert(r.keys, static_cast<int>(i))) r.keys[i] = Slot(keys[i], r.keys[i].occurrence + 1);
    }
    r.target.resize(from.keys.size());
    r.kept.assign(rows.size(), 0);
    r.changed.assign(rows.size(), 0);
    for (std::size_t i = 0; i < from.keys.size(); ++i) {
      const int t = byKey.find(r.keys, from.keys[i]);
      r.target[i] = t;
      if (t < 0) continue;
      r.kept[static_cast<std::size_t>(t)] = 1;
      const T* before = from.rows[i];
      const T* after = rows[static_cast<std::size_t>(t)];
      r.changed[static_cast<std::size_t>(t)] = before != after && !(*before == *after);
    }
    r.held = std::move(held);
    r.rows = std::move(rows);
    return r;
  }

  // Shows a prepared refresh; one prepared against other rows than those shown now is prepared
  // again first.
  void apply(Refresh r) {
    if (r.generation != generation_) {
      std::vector<Key> keys;
      keys.reserve(r.keys.size());
      for (const Slot& s : r.keys) keys.push_back(s.key);
      r = prepare(snapshot(), std::move(r.held), std::move(r.rows), keys);
    }
    ++generation_;
    // Until the end, rows point into both the old list and the new one.
    std::shared_ptr<const std::vector<T>> old = std::exchange(held_, std::move(r.held));
    removeGone(r.target);
    reorder(r.target);
    insertNew(r.rows, r.keys, r.kept);
    updateChanged(std::move(r.rows), std::move(r.keys), r.changed);
    releaseLater(std::move(old));
  }

 protected:
  // Shows `rows` (pointers into the list `held` keeps alive, each with its key) in place of the
  // current rows.
  void setRows(std::shared_ptr<const std::vector<T>> held, std::vector<const T*> rows,
               const std::vector<Key>& keys) {
    apply(prepare(snapshot(), std::move(held), std::move(rows), keys));
  }

 private:
  struct Slot {
    Slot() = default;
    Slot(Key k, int n) : key(k), occurrence(n), hash(std::hash<Key>{}(k) + static_cast<std::size_t>(n)) {}
    Key key{};
    int occurrence = 0;  // 0 for the first row with this key
    std::size_t hash = 0;
    bool operator==(const Slot& o) const {
      return hash == o.hash && occurrence == o.occurrence && key == o.key;
    }
  };

  // The rows of the new list by key: open addressing over a table at most half full, so a
  // refresh of thousands of rows allocates once and finds each key in a probe or two.
  class Index {
   public:
    explicit Index(std::size_t rows) {
      std::size_t size = 16;
      while (size < rows * 2) size *= 2;
      cells_.assign(size, -1);
      mask_ = size - 1;
    }
    // Files row `r` of `keys` under its key; false when another row has that key.
    bool insert(const std::vector<Slot>& keys, int r) {
      const Slot& s = keys[static_cast<std::size_t>(r)];
      for (std::size_t c = s.hash & mask_;; c = (c + 1) & mask_) {
        if (cells_[c] < 0) {
          cells_[c] = r;
          return true;
        }
        if (keys[static_cast<std::size_t>(cells_[c])] == s) return false;
      }
    }
    // The row of `keys` with the key of `s`, or -1.
    int find(const std::vector<Slot>& keys, const Slot& s) const {
      for (std::size_t c = s.hash & mask_;; c = (c + 1) & mask_) {
        if (cells_[c] < 0 || keys[static_cast<std::size_t>(cells_[c])] == s) return cells_[c];
      }
    }

   private:
    std::vector<int> cells_;
    std::size_t mask_ = 0;
  };

  static std::string keyText(std::string_view key) { return std::string(key); }
  static std::string keyText(std::uint64_t key) { return std::to_string(key); }

  // Rows whose target is -1 go, in batches from the end; `target` shrinks along.
  void removeGone(std::vector<int>& target) {
    int i = static_cast<int>(keys_.size()) - 1;
    while (i >= 0) {
      if (target[static_cast<std::size_t>(i)] >= 0) {
        --i;
        continue;
      }
      const int last = i;
      while (i > 0 && target[static_cast<std::size_t>(i - 1)] < 0) --i;
      beginRemoveRows({}, i, last);
      rows_.erase(rows_.begin() + i, rows_.begin() + last + 1);
      keys_.erase(keys_.begin() + i, keys_.begin() + last + 1);
      target.erase(target.begin() + i, target.begin() + last + 1);
      endRemoveRows();
      --i;
    }
  }

  // The remaining rows in the order of the new list (a layout change: views map their
  // current and selected rows along).
  void reorder(const std::vector<int>& target) {
    bool ordered = true;
    for (std::size_t i = 1; i < target.size() && ordered; ++i) ordered = target[i - 1] < target[i];
    if (ordered) return;
    emit layoutAboutToBeChanged();
    std::vector<int> order(target.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return target[a] < target[b]; });
    std::vector<int> newRowOf(order.size());
    std::vector<const T*> rows(order.size());
    std::vector<Slot> keys(order.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
      const auto from = static_cast<std::size_t>(order[p]);
      newRowOf[from] = static_cast<int>(p);
      rows[p] = rows_[from];
      keys[p] = keys_[from];
    }
    rows_ = std::move(rows);
    keys_ = std::move(keys);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& idx : from) to << index(newRowOf[static_cast<std::size_t>(idx.row())]);
    changePersistentIndexList(from, to);
    emit layoutChanged();
  }

  // The rows kept so far appear in the new list in the same order, so every other row of the
  // new list is new: runs of them are inserted where they stand.
  void insertNew(const std::vector<const T*>& rows, const std::vector<Slot>& keys,
                 const std::vector<char>& kept) {
    std::size_t pos = 0;
    std::size_t n = 0;
    while (n < keys.size()) {
      if (kept[n]) {
        ++pos;
        ++n;
        continue;
      }
      const std::size_t start = n;
      while (n < keys.size() && !kept[n]) ++n;
      const int first = static_cast<int>(pos);
      beginInsertRows({}, first, first + static_cast<int>(n - start) - 1);
      rows_.insert(rows_.begin() + first, rows.begin() + start, rows.begin() + n);
      keys_.insert(keys_.begin() + first, keys.begin() + start, keys.begin() + n);
      endInsertRows();
      pos += n - start;
    }
  }

  // Every row now points into the new list; rows whose entry differs are announced.
  void updateChanged(std::vector<const T*> rows, std::vector<Slot> keys, const std::vector<char>& changed) {
    rows_ = std::move(rows);
    keys_ = std::move(keys);
    int first = -1;
    for (std::size_t r = 0; r <= rows_.size(); ++r) {
      if (r < rows_.size() && changed[r]) {
        if (first < 0) first = static_cast<int>(r);
      } else if (first >= 0) {
        emit dataChanged(index(first), index(static_cast<int>(r) - 1));
        first = -1;
      }
    }
  }

  std::shared_ptr<const std::vector<T>> held_;
  std::vector<const T*> rows_;
  std::vector<Slot> keys_;
  std::uint64_t generation_ = 0;  // counts the refreshes shown
};

}  // namespace velmora::views
