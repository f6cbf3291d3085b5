// The profile functions of Windows itself behind platform/profile.h.
#include "platform/profile.h"

#include <windows.h>
// windows.h maps WriteProfileString onto the win.ini function of that name.
#undef WriteProfileString

namespace quilmo {

const char kPathSeparator = '\\';

uint32_t ReadProfileString(const char* section, const char* key,
                           const char* def, char* buffer, uint32_t size,
                           const char* path) {
  return GetPrivateProfileStringA(section, key, def, buffer, size, path);
}

bool WriteProfileString(const char* section, const char* key,
                        const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}

bool CurrentDirectory(char* buffer, uint32_t size) {
  // The result counts the NUL only when the buffer was too small.
  DWORD n = GetCurrentDirectoryA(size, buffer);
  return n > 0 && n < size;
}

}  // namespace quilmo
