#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

// A list with a capacity that drops its oldest entries when full (capacity 0: no
// bound). copyWith() gives a new object over the same entry store: holders swap in
// the new object to signal a change without copying up to a thousand entries.
// Equality is identity: a copy (or copyWith()) shares the entries but is another object.
template <class T>
class FixedList {
 public:
  using Store = std::deque<T>;

  explicit FixedList(std::size_t capacity, std::shared_ptr<Store> list = {})
      : capacity_(capacity), store_(list ? std::move(list) : std::make_shared<Store>()) {
    trim();
  }

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return store_->size(); }
  bool empty() const { return store_->empty(); }

  void add(T item) {
    store_->push_back(std::move(item));
    trim();
  }

  // Adds copies of `items` in order; of a batch longer than the capacity only its newest
  // entries are copied.
  void addCopies(const std::vector<const T*>& items) {
    auto from = items.begin();
    if (capacity_ > 0 && items.size() > capacity_)
      from = items.end() - static_cast<std::ptrdiff_t>(capacity_);
    for (; from != items.end(); ++from) store_->push_back(**from);
    trim();
  }

  void clear() { store_->clear(); }

  // Same capacity, same (shared) entries, new identity.
  FixedList copyWith() const { return FixedList(*this); }

  // A snapshot, oldest first; later changes do not show in it.
  std::vector<T> list() const { return std::vector<T>(store_->begin(), store_->end()); }

  const T& operator[](std::size_t index) const { return (*store_)[index]; }

  const T* lastOrNull() const { return store_->empty() ? nullptr : &store_->back(); }

  bool sharesStoreWith(const FixedList& other) const { return store_ == other.store_; }

  bool operator==(const FixedList& other) const { return this == &other; }

  FixedList(const FixedList&) = default;
  FixedList& operator=(const FixedList&) = default;

 private:
  void trim() {
    if (capacity_ > 0 && store_->size() > capacity_)
      store_->erase(store_->begin(),
                    store_->begin() + static_cast<std::ptrdiff_t>(store_->size() - capacity_));
  }

  std::size_t capacity_;
  std::shared_ptr<Store> store_;
};
