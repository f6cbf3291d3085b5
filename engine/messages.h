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
// Not a Standard MIDI File, or its track chunks are not where they belong.
inline constexpr const char kMsgNotSmf[] =
    "入力ファイル\"%s\"はスタンダードMIDIファイルではありません。";
// Memory ran out, or the input is larger than the job can hold.
inline constexpr const char kMsgNoMemory[] = "メモリ確保失敗！";

// A message that names a file: the whole path in place of its "%s".
std::string WithPath(const char* format, const char* path);

}  // namespace quilmo
