// Reading an input for the commands, and the warnings for headers the
// converter reads in its own way.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/language.h"
#include "cli/output.h"
#include "platform/files.h"

namespace quilmo {

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  if (path == "-") {
    if (ReadStandardInput(bytes)) return true;
    error = Tr("quilmo: cannot read standard input", "quilmo: 標準入力が読めません");
    return false;
  }
  InputFile input;
  uint64_t size = 0;
  if (input.Open(path.c_str()) && input.Size(size) && size > (uint64_t{1} << 30)) {
    // As the converter: a file this large is not held in memory.
    error = std::string("quilmo: ") + path +
            Tr(" is larger than 1 GiB, which is not read", " は 1 GiB を超えるため読みません");
    return false;
  }
  if (input.Open(path.c_str()) && input.ReadAll(bytes)) return true;
  error = std::string("quilmo: ") + Tr("cannot read ", "読めません: ") + path;
  return false;
}

std::vector<std::string> HeaderWarnings(const uint8_t* bytes, size_t size) {
  std::vector<std::string> lines;
  if (size < 14 || std::string(reinterpret_cast<const char*>(bytes), 4) != "MThd") return lines;
  const unsigned format = (bytes[8] << 8) | bytes[9];
  const unsigned division = (bytes[12] << 8) | bytes[13];
  if (format == 2) {
    lines.push_back(
        Tr("warning: format 2 (independent patterns): the tracks are merged as if "
           "they played at once",
           "警告: フォーマット 2 (独立したパターン): トラックを同時に鳴るものとして"
           "まとめます"));
  }
  if (division & 0x8000) {
    lines.push_back(
        Tr("warning: SMPTE division (frames per second): milliseconds are reckoned as "
           "if it gave ticks per quarter note, so the times in ms come out wrong",
           "警告: SMPTE 形式の分解能 (フレーム毎秒): 四分音符あたりのティックとして"
           "ミリ秒を計算するため、ミリ秒の設定がずれます"));
  }
  return lines;
}

}  // namespace quilmo
