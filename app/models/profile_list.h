#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/profile.h"

// How a profile is stored in a list (the store and a restore both follow it): a profile
// whose id is known replaces that one in place, a new one is appended, and its label is
// made unique among the other profiles.

// The profile's label, or the first overwrite form ("name(1)", ...) no other profile uses.
std::optional<std::string> uniqueProfileLabel(const Profile& profile, const std::vector<Profile>& others);

void putProfile(std::vector<Profile>& list, Profile profile);

// putProfile for each of `profiles` in turn, in time linear in the sizes of both lists (a
// restore may bring thousands of profiles of one label).
void putProfiles(std::vector<Profile>& list, std::vector<Profile> profiles);
