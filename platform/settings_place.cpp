/*
 * Builds the settings path in the current directory; 248 bytes of directory just fit, as 248 + 1 +
 * 10 is 259.
 */
#include "platform/settings_place.h"

#include "platform/profile.h"

namespace quilmo {

bool SettingsFileInCurrentDirectory(std::string& path) {
  char dir[kLongestSettingsPath + 1] = {};
  if (!CurrentDirectory(dir, sizeof dir)) return false;
  path = std::string(dir) + kPathSeparator + "quilmo.ini";
  return path.size() <= kLongestSettingsPath;
}

}  // namespace quilmo
