#include "models/profile_list.h"

#include <unordered_map>

#include "base/text.h"

std::optional<std::string> uniqueProfileLabel(const Profile& profile, const std::vector<Profile>& others) {
  std::vector<Profile> list;
  for (const Profile& p : others)
    if (p.id != profile.id && p.label) list.push_back(p);
  putProfiles(list, {profile});
  return list.back().label;
}

void putProfile(std::vector<Profile>& list, Profile profile) {
  putProfiles(list, {std::move(profile)});
}

void putProfiles(std::vector<Profile>& list, std::vector<Profile> profiles) {
  std::unordered_map<std::string, std::size_t> index;  // id -> place in the list
  std::unordered_map<std::string, std::size_t> used;   // label -> profiles that carry it
  for (std::size_t i = 0; i < list.size(); ++i) {
    index[list[i].id] = i;
    if (list[i].label) ++used[*list[i].label];
  }
  // Per first label, the overwrite form given last: every form before it is taken, so the
  // search for the next profile of that label goes on from there instead of from "(1)". A
  // label that comes free (its profile replaced) may lie before it: the memo is then dropped.
  std::unordered_map<std::string, QString> lastGiven;
  for (Profile& profile : profiles) {
    const auto at = index.find(profile.id);
    if (at != index.end()) {
      if (const auto& own = list[at->second].label) {
        const auto it = used.find(*own);
        if (--it->second == 0) {
          used.erase(it);
          lastGiven.clear();
        }
      }
    }
    const std::string first = profile.label.value_or(profile.id);
    if (used.count(first)) {
      const auto memo = lastGiven.find(first);
      QString candidate = memo != lastGiven.end() ? memo->second : QString::fromStdString(first);
      do {
        candidate = Utils::getOverwriteLabel(candidate);
      } while (used.count(candidate.toStdString()));
      lastGiven[first] = candidate;
      profile.label = candidate.toStdString();
    }
    if (profile.label) ++used[*profile.label];
    if (at != index.end()) {
      list[at->second] = std::move(profile);
    } else {
      index[profile.id] = list.size();
      list.push_back(std::move(profile));
    }
  }
}
