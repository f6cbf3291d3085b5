// The conversion job's messages. Kept once, in UTF-8 source; the Windows
// build turns them into code page 932 bytes (-fexec-charset=CP932).
#pragma once

#include <string>

namespace quilmo {

inline constexpr const char kMsgSameName[] = "入力と出力ファイル名が同じ為 無視します";
inline constexpr const char kMsgInputOpen[] = "入力ファイル\"%s\"が開けない!";
inline constexpr const char kMsgOverwrite[] =
    "出力ファイル\"%s\"がすでに存在します。\n上書きしますか?";
inline constexpr const char kMsgOutputOpen[] = "出力ファイル\"%s\"が開けない!";
inline constexpr const char kMsgTooManyTracks[] = "トラックオーバー!!";
inline constexpr const char kMsgTruncated[] =
    "入力ファイル\"%s\"は途中で切れています。読めた部分だけ変換しました。";
inline constexpr const char kMsgOutputWrite[] = "出力ファイル\"%s\"が書けない!";

// A message that names a file: the whole path in place of its "%s".
std::string WithPath(const char* format, const char* path);

}  // namespace quilmo
