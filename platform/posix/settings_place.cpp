/*
 * Chooses the settings path by trying the environment, the current directory and the configuration
 * folder in turn, and makes the folder it needs. DefaultSettingsPlace notes in source which rule
 * matched. MakeSettingsFolder goes by that note, so the place must be filled in first.
 */
#include "platform/settings_place.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

std::string Variable(const char* name) {
  const char* value = ::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

PlaceFault DefaultSettingsPlace(SettingsPlace& place) {
  place.path = Variable("QUILMO_INI");
  if (!place.path.empty()) {
    place.source = SettingsSource::Environment;
    return place.path.size() > kLongestSettingsPath ? PlaceFault::TooLong : PlaceFault::None;
  }
  place.source = SettingsSource::CurrentDirectory;
  struct stat st;
  // lstat does not follow links, so a quilmo.ini that is a dangling link still counts as present.
  if (::lstat("quilmo.ini", &st) == 0) {
    return SettingsFileInCurrentDirectory(place.path) ? PlaceFault::None : PlaceFault::TooLong;
  }
  std::string home = Variable("XDG_CONFIG_HOME");
  place.source = SettingsSource::ConfigHome;
  if (home.empty() || home[0] != '/') {
    home = Variable("HOME");
    if (home.empty()) return PlaceFault::NoHome;
    home += "/.config";
    place.source = SettingsSource::ConfigHomeDefault;
  }
  place.path = home + "/quilmo/quilmo.ini";
  return place.path.size() > kLongestSettingsPath ? PlaceFault::TooLong : PlaceFault::None;
}

bool MakeSettingsFolder(const SettingsPlace& place) {
  if (place.source != SettingsSource::ConfigHome &&
      place.source != SettingsSource::ConfigHomeDefault) {
    return true;
  }
  const std::string& path = place.path;
  size_t end = path.find_last_of('/');
  if (end == std::string::npos || end == 0) return true;
  // Each missing folder from the top down.
  for (size_t at = path.find('/', 1); at != std::string::npos && at <= end;
       at = path.find('/', at + 1)) {
    // For /a/quilmo/quilmo.ini end is 9, so this makes /a, then /a/quilmo, and stops before the
    // file name.
    std::string folder = path.substr(0, at);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // mkdir gives EEXIST for a plain file too, so the last folder must still prove to be a
  // directory.
  struct stat st;
  return ::stat(path.substr(0, end).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quilmo
