/*
 * Keeps a list's members as indexes into a shared proxy table and copies that table only when a
 * change needs it. pick makes lists that share the table in any order; edit and push_back first
 * call own, which trims a table this list alone holds in order or copies the used records into a
 * new one.
 */
#include "models/proxy_list.h"

#include <algorithm>

#include "models/record_text.h"

ProxyList::ProxyList(std::initializer_list<Proxy> proxies) : ProxyList(std::vector<Proxy>(proxies)) {}

ProxyList::ProxyList(std::vector<Proxy> proxies) {
  // An empty list keeps a null table; begin and end then never dereference it.
  if (proxies.empty()) return;
  places_.resize(proxies.size());
  for (std::size_t i = 0; i < places_.size(); ++i) places_[i] = Place(i);
  table_ = std::make_shared<Table>(std::move(proxies));
}

// The places may be any subset in any order, so the first change always copies.
ProxyList::ProxyList(std::shared_ptr<Table> table, std::vector<Place> places)
    : table_(std::move(table)), places_(std::move(places)), inOrder_(false) {}

ProxyList ProxyList::pick(const std::vector<std::size_t>& positions) const {
  std::vector<Place> places;
  places.reserve(positions.size());
  for (std::size_t i : positions) places.push_back(places_[i]);
  return ProxyList(table_, std::move(places));
}

void ProxyList::own() {
  // Another list holding the same table raises use_count, which forces the copy.
  if (table_ && inOrder_ && table_.use_count() == 1) {
    table_->resize(places_.size());  // drops records that pop_back left behind
    return;
  }
  auto table = std::make_shared<Table>();
  // Reserving up to the places' capacity leaves room for members already reserved for.
  table->reserve(std::max(places_.size(), places_.capacity()));
  for (Place at : places_) table->push_back((*table_)[at]);
  for (std::size_t i = 0; i < places_.size(); ++i) places_[i] = Place(i);
  table_ = std::move(table);
  inOrder_ = true;
}

Proxy& ProxyList::edit(std::size_t i) {
  own();
  // After own, places_[i] == i, so table index i is member i.
  return (*table_)[i];
}

void ProxyList::push_back(Proxy proxy) {
  own();
  places_.push_back(Place(table_->size()));
  table_->push_back(std::move(proxy));
}

bool ProxyList::operator==(const ProxyList& other) const {
  if (size() != other.size()) return false;
  if (table_ == other.table_ && places_ == other.places_) return true;
  return std::equal(begin(), end(), other.begin());
}

std::string ProxyList::toString() const {
  std::string out = "[";
  bool first = true;
  for (const Proxy& p : *this) {
    if (!first) out += ", ";
    first = false;
    rec::appendText(out, p);
  }
  out += ']';
  return out;
}

std::size_t ProxyList::hash() const {
  std::size_t h = 0x7e;  // as a plain list of the records
  for (const Proxy& p : *this) h = rec::hashMix(h, rec::hashValue(p));
  return h;
}
