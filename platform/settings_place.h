// Where the command line keeps its settings file when no --ini names one.
// POSIX: the first of $QUILMO_INI, quilmo.ini in the current directory when
// it exists there (a folder shared with the Windows program), and
// $XDG_CONFIG_HOME/quilmo/quilmo.ini ($HOME/.config when XDG_CONFIG_HOME is
// unset, empty or not absolute); a run never makes quilmo.ini in the
// current directory unless told to. Windows: quilmo.ini in the current
// directory, as the window program keeps it.
#pragma once

#include <cstddef>
#include <string>

namespace quilmo {

// The longest settings path, in bytes: MAX_PATH less its NUL, as the
// window program holds it (kPathSize - 1).
constexpr size_t kLongestSettingsPath = 259;

enum class SettingsSource {
  Option,            // --ini PATH
  Environment,       // $QUILMO_INI
  CurrentDirectory,  // quilmo.ini in the current directory
  ConfigHome,        // $XDG_CONFIG_HOME/quilmo/quilmo.ini
  ConfigHomeDefault  // ~/.config/quilmo/quilmo.ini
};

enum class PlaceFault {
  None,
  TooLong,  // the path would be longer than 259 bytes (or no current directory)
  NoHome,   // neither XDG_CONFIG_HOME nor HOME is set
};

struct SettingsPlace {
  std::string path;
  SettingsSource source = SettingsSource::CurrentDirectory;
};

// The settings file of a run without --ini; place.path is never cut.
PlaceFault DefaultSettingsPlace(SettingsPlace& place);

// quilmo.ini in the current directory as the window program names it: the
// directory as the system gives it, kPathSeparator, "quilmo.ini" (a root
// that ends in a separator gets a second one, which the file system reads
// the same way). False when the current directory cannot be had or the
// path would be longer than 259 bytes: it is never cut to another name.
bool SettingsFileInCurrentDirectory(std::string& path);

// Makes the folder a ConfigHome settings file goes into, with the folders
// above it that are missing (mode 0700, as configuration folders are
// made), before the first save there. True when it exists afterwards; true
// for every other source, whose folder is the user's to make.
bool MakeSettingsFolder(const SettingsPlace& place);

}  // namespace quilmo
