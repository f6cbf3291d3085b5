#include "platform/settings_place.h"

#include "platform/profile.h"

namespace quilmo {

PlaceFault DefaultSettingsPlace(SettingsPlace& place) {
  place.source = SettingsSource::CurrentDirectory;
  char dir[kLongestSettingsPath + 1] = {};
  if (!CurrentDirectory(dir, sizeof dir)) return PlaceFault::TooLong;
  // The directory text as it stands: a root that ends in a separator gets a
  // second one, which the file system reads the same way.
  place.path = std::string(dir) + kPathSeparator + "quilmo.ini";
  return place.path.size() > kLongestSettingsPath ? PlaceFault::TooLong : PlaceFault::None;
}

bool MakeSettingsFolder(const SettingsPlace&) { return true; }

}  // namespace quilmo
