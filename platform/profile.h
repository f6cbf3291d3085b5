// The profile (INI file) functions and the few process services the
// settings need. On Windows these are GetPrivateProfileStringA,
// WritePrivateProfileStringA and GetCurrentDirectoryA; elsewhere the
// project's own INI reader and writer stand in for them.
#pragma once

#include <cstdint>

namespace quilmo {

// The separator that joins a directory and a file name on this platform.
extern const char kPathSeparator;

// Copies the value of key in section into buffer (at most size - 1 bytes and
// a terminating NUL), or def when the file, the section or the key is
// missing. Returns the number of bytes copied, without the NUL.
uint32_t ReadProfileString(const char* section, const char* key,
                           const char* def, char* buffer, uint32_t size,
                           const char* path);

// Sets key in section to value, creating the file, the section and the key
// as needed and leaving everything else in the file as it was.
bool WriteProfileString(const char* section, const char* key,
                        const char* value, const char* path);

// The current directory into buffer; false when it does not fit.
bool CurrentDirectory(char* buffer, uint32_t size);

}  // namespace quilmo
