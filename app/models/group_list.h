#pragma once

// The engine's groups as one immutable list that every reader shares, and the groups a screen
// shows as a view into it. Reading the shown groups copies no group and no member: a screen that
// refreshes while the groups stay the same holds the very records the store holds.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/common.h"

class GroupList {
 public:
  using List = std::vector<Group>;
  using const_iterator = List::const_iterator;

  GroupList();
  // The engine's reply becomes the shared list (implicit: a reply is stored as it comes).
  GroupList(List groups);  // NOLINT(google-explicit-constructor)
  GroupList(std::initializer_list<Group> groups);

  const List& items() const { return *list_; }
  operator const List&() const { return *list_; }  // NOLINT(google-explicit-constructor)
  const_iterator begin() const { return list_->begin(); }
  const_iterator end() const { return list_->end(); }
  std::size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  const Group& operator[](std::size_t i) const { return (*list_)[i]; }

  // Whether both are the same list object.
  bool sharesWith(const GroupList& other) const { return list_ == other.list_; }
  const std::shared_ptr<const List>& shared() const { return list_; }

  // The same object, else the same groups.
  bool operator==(const GroupList& other) const { return list_ == other.list_ || *list_ == *other.list_; }

  // Text form and hash: those of the groups.
  const List& list() const { return *list_; }
  std::size_t hash() const;

 private:
  std::shared_ptr<const List> list_;  // never null
};

// Whether two groups show the same: everything but the engine's current choices (`now`, of the
// group and of its members), which the cards read from the store when they paint.
bool sameShown(const Group& a, const Group& b);

// Groups as a screen shows them, in their order: records of a GroupList, or groups made for a
// search (only the matching members), which are made once and shared in the same way.
class ShownGroups {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Group;
    using difference_type = std::ptrdiff_t;
    using pointer = const Group*;
    using reference = const Group&;

    const_iterator() = default;
    explicit const_iterator(std::vector<const Group*>::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return *it_; }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) {
      it_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      it_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.it_ - b.it_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

   private:
    std::vector<const Group*>::const_iterator it_;
  };

  ShownGroups() = default;
  // Every group of the list.
  explicit ShownGroups(const GroupList& source);
  // Groups of `source` (pointers into it), in the given order.
  ShownGroups(const GroupList& source, std::vector<const Group*> groups);
  // Groups made here (a search's): shared from now on.
  static ShownGroups made(std::vector<Group> groups);
  // Every group of a plain list (tests and samples; a screen gets its groups from a selector).
  ShownGroups(std::vector<Group> groups);  // NOLINT(google-explicit-constructor)
  ShownGroups(std::initializer_list<Group> groups);

  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Group& operator[](std::size_t i) const { return *items_[i]; }
  const Group& front() const { return *items_.front(); }

  // The shown group at `index` alone, sharing its record; empty for an index out of range.
  ShownGroups only(std::size_t index) const;
  // The record of the shown group at `index` (identity, for tests and the screens' own checks).
  const Group* record(std::size_t index) const { return items_[index]; }

  // The same records, else groups that show the same (sameShown), in the same order.
  bool operator==(const ShownGroups& other) const;

  std::string toString() const;
  std::size_t hash() const;

  // A reference that does not keep the groups alive (a cache's), and back while they live.
  struct Weak {
    std::weak_ptr<const GroupList::List> keep;
    std::vector<const Group*> items;
  };
  Weak weak() const { return {keep_, items_}; }
  static std::optional<ShownGroups> lock(const Weak& weak);

 private:
  ShownGroups(std::shared_ptr<const GroupList::List> keep, std::vector<const Group*> items)
      : keep_(std::move(keep)), items_(std::move(items)) {}

  std::shared_ptr<const GroupList::List> keep_;  // what the pointers point into
  std::vector<const Group*> items_;
};
