#pragma once

// A group's members as places in one immutable table of proxy records. The groups built from
// one reply of the engine share one table, so a proxy that many groups list is held once
// (a large profile lists each proxy in hundreds of groups). Copies share the table; a change
// copies first the records this list uses, unless it is their only holder.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "models/record.h"

struct Proxy {
  static constexpr std::string_view kName = "Proxy";
  std::string name;
  std::string type;  // the engine's proxy kind, unchanged
  std::optional<std::string> now;

  bool operator==(const Proxy&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("name", &Proxy::name, rec::kRequired),
                      field("type", &Proxy::type, rec::kRequired), field("now", &Proxy::now)};
  }
};

class ProxyList {
 public:
  using Table = std::vector<Proxy>;
  using Place = std::uint32_t;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Proxy;
    using difference_type = std::ptrdiff_t;
    using pointer = const Proxy*;
    using reference = const Proxy&;

    const_iterator() = default;
    const_iterator(const Table* table, const Place* at) : table_(table), at_(at) {}
    reference operator*() const { return (*table_)[*at_]; }
    pointer operator->() const { return &(*table_)[*at_]; }
    reference operator[](difference_type n) const { return (*table_)[at_[n]]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return {table_, at_++}; }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return {table_, at_--}; }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return a.at_ - b.at_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const Table* table_ = nullptr;
    const Place* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = Proxy;
  using size_type = std::size_t;
  using Plain = std::vector<Proxy>;  // the form it is read in

  ProxyList() = default;
  ProxyList(std::initializer_list<Proxy> proxies);
  ProxyList(std::vector<Proxy> proxies);  // NOLINT(google-explicit-constructor): a list of its own
  // The records at `places` of a table that other lists may share; the table is never changed
  // while another list holds it.
  ProxyList(std::shared_ptr<Table> table, std::vector<Place> places);

  std::size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }
  const Proxy& operator[](std::size_t i) const { return (*table_)[places_[i]]; }
  const Proxy& front() const { return (*this)[0]; }
  const Proxy& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {table_.get(), places_.data()}; }
  const_iterator end() const { return {table_.get(), places_.data() + places_.size()}; }

  // The members at these positions of this list, in that order, sharing its records.
  ProxyList pick(const std::vector<std::size_t>& positions) const;

  // Changes (no reading accessor changes anything, so reading never copies).
  Proxy& edit(std::size_t i);
  void push_back(Proxy proxy);
  void pop_back() { places_.pop_back(); }
  void reserve(std::size_t n) { places_.reserve(n); }

  // Whether both hold their records in the same table (no copy was made).
  bool sharesWith(const ProxyList& other) const { return table_ == other.table_; }

  // The same members, in the same order.
  bool operator==(const ProxyList& other) const;

  // Text form and hash: those of the list of records.
  std::string toString() const;
  std::size_t hash() const;

 private:
  // Makes the table this list's own (only the records it uses, in its order) unless it is already.
  void own();

  std::shared_ptr<Table> table_;  // null while empty
  std::vector<Place> places_;
  bool inOrder_ = true;  // places_[i] == i: a table made by this list
};

namespace rec {

template <>
struct JsonCodec<ProxyList> {
  template <class J>
  static ProxyList read(const J& v, const PathNode& p) {
    return ProxyList(JsonCodec<std::vector<Proxy>>::read(v, p));
  }
  static ojson write(const ProxyList& v) {
    ojson a = ojson::array();
    auto& arr = a.get_ref<ojson::array_t&>();
    arr.reserve(v.size());
    for (const Proxy& e : v) arr.push_back(JsonCodec<Proxy>::write(e));
    return a;
  }
};

}  // namespace rec
