// The batch's own messages. Kept once, in UTF-8 source; the Windows build
// turns them into code page 932 bytes.
#pragma once

#include "engine/messages.h"

namespace quilmo {

inline constexpr const char kMsgDirectoryFailed[] = "ディレクトリ作成失敗！";
// A dropped path, or the output path made from it, longer than 259 bytes.
inline constexpr const char kMsgPathTooLong[] = "ファイル名\"%s\"が長すぎる為 無視します";
// The path list of a drop could not be allocated: kMsgNoMemory of
// engine/messages.h, which every job also shows when memory runs out.

}  // namespace quilmo
