/*
 * The Windows settings file is placed in the current directory, which needs no folder made
 * beforehand.
 */
#include "platform/settings_place.h"

namespace quilmo {

PlaceFault DefaultSettingsPlace(SettingsPlace& place) {
  place.source = SettingsSource::CurrentDirectory;
  return SettingsFileInCurrentDirectory(place.path) ? PlaceFault::None : PlaceFault::TooLong;
}

bool MakeSettingsFolder(const SettingsPlace&) { return true; }

}  // namespace quilmo
