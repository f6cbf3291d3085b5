// What the Windows files keep beside the shared state of InputFile and
// OutputFile (platform/files.h): nothing more, the handle tells the rest.
#pragma once

namespace quilmo {

struct InputFileNative {};
struct OutputFileNative {};

}  // namespace quilmo
