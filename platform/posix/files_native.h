// What the POSIX files keep beside the shared state of InputFile and
// OutputFile (platform/files.h), which holds one of each as native_.
#pragma once

#include <cstdint>

namespace quilmo {

struct InputFileNative {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;  // as the open found it
};

struct OutputFileNative {
  uint32_t mode = 0;  // the mode the file ends with
  int64_t uid = -1;   // the owner it keeps, or -1
  int64_t gid = -1;
  uint32_t created = 0600;  // the mode the temporary file was made with
  // What Look found: the file's kind, identity, mode and owner.
  uint32_t kind = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t foundMode = 0;
  int64_t foundUid = -1;
  int64_t foundGid = -1;
  // Why a link met there is not written through: EACCES for one that may
  // not be followed, ELOOP for a circle, ENOENT for one to nothing.
  int linkError = 0;
};

}  // namespace quilmo
