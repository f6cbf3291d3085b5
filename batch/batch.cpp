#include "batch/batch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "batch/path_rules.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace quilmo {
namespace {

constexpr size_t kPathMax = kPathSize - 1;  // 259 bytes and the NUL
constexpr size_t kNumberedBytes = 5;        // TopName's running number lives in these

// The directory as the existence test and the creation want it: without a
// trailing separator, so that a file standing where the directory belongs
// is seen as existing (and not created over). A root ("/", "C:\\") keeps
// its separator. The separator at the end is always a real one: SplitPath
// ends the directory on one, or the batch appended it.
std::string DirectoryProbe(const std::string& dir) {
  if (dir.size() > 1 && IsPathSeparator(dir.back()) && dir[dir.size() - 2] != ':') {
    return dir.substr(0, dir.size() - 1);
  }
  return dir;
}

void Record(std::vector<BatchFileResult>* report, const BatchHooks* hooks, const char* input,
            const std::string& output, BatchOutcome outcome,
            std::shared_ptr<const ConversionReport> conversion = nullptr) {
  BatchFileResult result{input, output, outcome, std::move(conversion)};
  if (hooks != nullptr && hooks->fileDone) hooks->fileDone(result);
  if (report != nullptr) report->push_back(std::move(result));
}

// The path list of one batch: the dropped paths packed one behind the other
// in a block of 260 bytes per file, and their places in conversion order.
struct PathList {
  std::unique_ptr<char[]> text;
  std::vector<size_t> order;
};

bool Allocate(PathList& list, uint32_t count) {
  if (count > SIZE_MAX / kPathSize) return false;
  list.text.reset(new (std::nothrow) char[static_cast<size_t>(count) * kPathSize]);
  if (!list.text) return false;
  try {
    list.order.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

NumberingState ReadNumbering(const char* topName) {
  NumberingState state;
  size_t length = strnlen(topName, kNumberedBytes + 1);
  state.on = length > 0;
  if (!state.on) return state;
  size_t head = std::min(length, kNumberedBytes);
  // The run of digits ends at the fifth byte; a shorter TopName has no
  // fifth byte and so no number.
  size_t run = 0;
  if (length >= kNumberedBytes) {
    while (run < kNumberedBytes && topName[kNumberedBytes - 1 - run] >= '0' &&
           topName[kNumberedBytes - 1 - run] <= '9') {
      ++run;
    }
  }
  state.width = static_cast<int>(run);
  state.prefix.assign(topName, head - run);
  for (size_t i = head - run; i < head; ++i) {
    state.number = state.number * 10 + (topName[i] - '0');
    state.limit *= 10;
  }
  return state;
}

NumberingState Advance(NumberingState state, size_t files) {
  const size_t limit = static_cast<size_t>(state.limit);
  state.number = static_cast<int32_t>((static_cast<size_t>(state.number) + files % limit) % limit);
  return state;
}

std::string FormatNumbered(const NumberingState& state) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", state.width, static_cast<int>(state.number));
  return state.prefix + digits;
}

PathParts SplitPath(const char* path) {
  PathParts parts;
  size_t length = std::strlen(path);
  size_t start = 0;
  if (PathsHaveDrives() && length >= 2 && path[1] == ':') start = 2;
  parts.drive.assign(path, start);
  // Walk whole characters, so that the second byte of a double-byte
  // character is never taken for a separator or a dot.
  size_t directoryEnd = start;  // one past the last separator
  size_t dot = std::string::npos;
  for (size_t i = start; i < length;) {
    if (IsPathLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < length) {
      i += 2;
      continue;
    }
    if (IsPathSeparator(path[i])) {
      directoryEnd = i + 1;
      dot = std::string::npos;
    } else if (path[i] == '.') {
      dot = i;
    }
    ++i;
  }
  size_t baseEnd = dot == std::string::npos ? length : dot;
  parts.directory.assign(path + start, directoryEnd - start);
  parts.base.assign(path + directoryEnd, baseEnd - directoryEnd);
  parts.extension.assign(path + baseEnd, length - baseEnd);
  return parts;
}

uint32_t ListDrop::Path(uint32_t i, char* slot, uint32_t size) {
  const std::string& path = paths_[i];
  if (size > 0) {
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(slot, path.data(), n);
    slot[n] = '\0';
  }
  return static_cast<uint32_t>(path.size());
}

int ComparePaths(const char* a, const char* b) {
  for (;; ++a, ++b) {
    uint8_t x = static_cast<uint8_t>(FoldAscii(*a));
    uint8_t y = static_cast<uint8_t>(FoldAscii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

void ConvertDroppedFiles(ConversionState& state, Settings& settings, DropSource& drop,
                         UserPrompt& prompt, std::vector<BatchFileResult>* report,
                         const BatchHooks* hooks) {
  NumberingState numbering = ReadNumbering(settings.TopName);

  PathList list;
  uint32_t count = drop.Count();
  if (!Allocate(list, count)) {
    // Nothing converted, so nothing numbered: TopName stays as it is.
    prompt.ShowMessage(Msg(MsgId::NoMemory));
    drop.Finish();
    return;
  }

  // The list, in conversion order: ascending or descending by ComparePaths,
  // equal paths in their drop order (a stable sort). SortNul wins over
  // SortDwn; SortUp itself is never consulted.
  const bool asDropped = settings.SortNul == 1;
  const bool descending = settings.SortDwn == 1;
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Every path before took at most 260 bytes, so a full slot is left.
    char* slot = list.text.get() + used;
    slot[0] = '\0';
    uint32_t length = drop.Path(i, slot, kPathSize);
    slot[kPathMax] = '\0';
    if (length > kPathMax) {
      // Cut short it would name another file: it is left out.
      prompt.ShowMessage(Msg(MsgId::PathTooLong, slot));
      Record(report, hooks, slot, std::string(), BatchOutcome::PathTooLong);
      continue;
    }
    list.order.push_back(used);
    used += std::strlen(slot) + 1;
  }
  if (!asDropped) {
    const char* text = list.text.get();
    std::stable_sort(list.order.begin(), list.order.end(), [&](size_t a, size_t b) {
      int v = ComparePaths(text + a, text + b);
      return descending ? v > 0 : v < 0;
    });
  }

  bool stopped = false;
  std::unordered_set<std::string> directories;
  for (size_t offset : list.order) {
    const char* path = list.text.get() + offset;
    if (stopped) {
      Record(report, hooks, path, std::string(), BatchOutcome::NotReached);
      continue;
    }
    PathParts parts = SplitPath(path);
    std::string outDir(settings.OutDir, strnlen(settings.OutDir, sizeof settings.OutDir));
    std::string secName(settings.SecName, strnlen(settings.SecName, sizeof settings.SecName));

    std::string directory = parts.drive + parts.directory + outDir;
    if (!outDir.empty()) directory += kPathSeparator;
    std::string output = directory;
    if (numbering.on) output += FormatNumbered(numbering);
    output += parts.base;
    output += secName.empty() ? parts.extension : secName;

    if (directory.size() > kPathMax || output.size() > kPathMax) {
      prompt.ShowMessage(Msg(MsgId::PathTooLong, path));
      Record(report, hooks, path, std::string(), BatchOutcome::PathTooLong);
      continue;
    }

    // An empty directory is the current one, which exists; one found or
    // made for an earlier file is not looked for again.
    std::string probe = DirectoryProbe(directory);
    if (!probe.empty() && directories.count(probe) == 0 && !PathExists(probe.c_str()) &&
        !MakeDirectory(probe.c_str())) {
      // The batch ends here; this file's number is the one TopName keeps.
      prompt.ShowMessage(Msg(MsgId::DirectoryFailed, probe, LastFileError()));
      Record(report, hooks, path, output, BatchOutcome::DirectoryFailed);
      stopped = true;
      continue;
    }
    if (!probe.empty()) directories.insert(probe);

    int32_t result = hooks != nullptr && hooks->convert
                         ? hooks->convert(path, output.c_str())
                         : ConvertFile(state, settings, path, output.c_str(), prompt);
    std::shared_ptr<const ConversionReport> conversion;
    if (result == 0 && state.report != nullptr && !(hooks != nullptr && hooks->convert)) {
      conversion = std::make_shared<const ConversionReport>(*state.report);
    }
    Record(report, hooks, path, output,
           result == 0 ? BatchOutcome::Converted : BatchOutcome::NotConverted,
           std::move(conversion));
    // A file that reached the job has used up its number, converted or not.
    numbering = Advance(numbering, 1);
  }

  // TopName may have been emptied meanwhile (a nested drop's dialog); an
  // empty TopName stays empty.
  if (numbering.on && settings.TopName[0] != '\0') {
    std::snprintf(settings.TopName, sizeof settings.TopName, "%s",
                  FormatNumbered(numbering).c_str());
  }
  drop.Finish();
}

}  // namespace quilmo
