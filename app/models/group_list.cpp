/*
 * GroupList holds one immutable vector of groups behind a shared_ptr, so copies share it instead
 * of copying groups. ShownGroups is a view made of pointers into such a vector. It keeps the
 * vector alive through keep_, which lets a search or a single-group view reuse the stored records.
 * Equality and hash of a view look only at the fields a card shows (sameShown), and the two stay
 * consistent. Weak drops the ownership so a cache can hold a view, and lock restores it while some
 * owner still exists.
 */
#include "models/group_list.h"

#include <algorithm>

#include "models/record_text.h"

namespace {
const std::shared_ptr<const GroupList::List>& emptyList() {
  // One static empty vector is reused by every empty GroupList. This keeps list_ non-null, and any
  // two empty lists therefore pass sharesWith.
  static const auto empty = std::make_shared<const GroupList::List>();
  return empty;
}

// Mixes exactly the fields sameShown compares, each member by name and type in order, so groups
// equal under sameShown also hash equal.
std::size_t shownHash(const Group& g) {
  std::size_t h = rec::hashMix(rec::hashValue(g.name), rec::hashValue(g.type));
  h = rec::hashMix(h, rec::hashValue(g.hidden));
  h = rec::hashMix(h, rec::hashValue(g.testUrl));
  h = rec::hashMix(h, rec::hashValue(g.icon));
  for (const Proxy& p : g.all)
    h = rec::hashMix(h, rec::hashMix(rec::hashValue(p.name), rec::hashValue(p.type)));
  return h;
}
}  // namespace

GroupList::GroupList() : list_(emptyList()) {}

GroupList::GroupList(List groups)
    : list_(groups.empty() ? emptyList() : std::make_shared<const List>(std::move(groups))) {}

GroupList::GroupList(std::initializer_list<Group> groups) : GroupList(List(groups)) {}

std::size_t GroupList::hash() const {
  // Hashes the full groups, matching operator==, which compares whole groups and not just the
  // shown fields.
  return rec::hashValue(*list_);
}

bool sameShown(const Group& a, const Group& b) {
  if (&a == &b) return true;
  // The size check must come before the three-iterator std::equal, which would otherwise read past
  // the end of b.all when b has fewer members.
  if (a.name != b.name || a.type != b.type || a.hidden != b.hidden || a.testUrl != b.testUrl ||
      a.icon != b.icon || a.all.size() != b.all.size())
    return false;
  return std::equal(a.all.begin(), a.all.end(), b.all.begin(),
                    [](const Proxy& x, const Proxy& y) { return x.name == y.name && x.type == y.type; });
}

ShownGroups::ShownGroups(const GroupList& source) : keep_(source.shared()) {
  items_.reserve(source.size());
  // The pointers target elements of the shared const vector, which keep_ holds and nothing
  // modifies, so they stay valid as long as the view exists.
  for (const Group& g : source) items_.push_back(&g);
}

ShownGroups::ShownGroups(const GroupList& source, std::vector<const Group*> groups)
    : keep_(source.shared()), items_(std::move(groups)) {}

ShownGroups ShownGroups::made(std::vector<Group> groups) {
  return ShownGroups(GroupList(std::move(groups)));
}

ShownGroups::ShownGroups(std::vector<Group> groups) : ShownGroups(GroupList(std::move(groups))) {}

ShownGroups::ShownGroups(std::initializer_list<Group> groups) : ShownGroups(GroupList(groups)) {}

ShownGroups ShownGroups::only(std::size_t index) const {
  // An index out of range gives a default view: no groups, and a null keep_.
  if (index >= items_.size()) return {};
  return ShownGroups(keep_, {items_[index]});
}

bool ShownGroups::operator==(const ShownGroups& other) const {
  // Identical pointer vectors short-circuit. Otherwise the four-iterator form returns false on
  // differing sizes before comparing any groups.
  return items_ == other.items_ ||
         std::equal(items_.begin(), items_.end(), other.items_.begin(), other.items_.end(),
                    [](const Group* a, const Group* b) { return sameShown(*a, *b); });
}

std::string ShownGroups::toString() const {
  std::string out = "[";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ", ";
    rec::appendText(out, *items_[i]);
  }
  out += ']';
  return out;
}

std::size_t ShownGroups::hash() const {
  // An empty view hashes to this seed.
  std::size_t h = 0x7e;
  for (const Group* g : items_) h = rec::hashMix(h, shownHash(*g));
  return h;
}

std::optional<ShownGroups> ShownGroups::lock(const Weak& weak) {
  // If every owner has released the vector, this returns nullopt, so the stored pointers are never
  // dereferenced.
  auto keep = weak.keep.lock();
  if (!keep) return std::nullopt;
  return ShownGroups(std::move(keep), weak.items);
}
