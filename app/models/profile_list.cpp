#include "models/profile_list.h"

#include <algorithm>

#include "base/text.h"

std::optional<std::string> uniqueProfileLabel(const Profile& profile, const std::vector<Profile>& others) {
  auto taken = [&](const std::string& label) {
    return std::any_of(others.begin(), others.end(),
                       [&](const Profile& p) { return p.id != profile.id && p.label && *p.label == label; });
  };
  const std::string first = profile.label.value_or(profile.id);
  if (!taken(first)) return profile.label;
  QString candidate = QString::fromStdString(first);
  do {
    candidate = Utils::getOverwriteLabel(candidate);
  } while (taken(candidate.toStdString()));
  return candidate.toStdString();
}

void putProfile(std::vector<Profile>& list, Profile profile) {
  profile.label = uniqueProfileLabel(profile, list);
  auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profile.id; });
  if (it == list.end())
    list.push_back(std::move(profile));
  else
    *it = std::move(profile);
}
