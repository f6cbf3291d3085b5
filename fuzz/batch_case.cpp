// The dropped-file batch on any paths and output settings, in a directory
// of its own. Built twice: with this platform's path rules (fuzz_batch) and
// with those of Windows (fuzz_batch_win32: drives, "\\", code page 932).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include "batch/batch.h"
#include "batch/path_rules.h"
#include "fuzz/fuzz_cases.h"
#include "platform/profile.h"
#include "tests/validity/smf_validity.h"

namespace quilmo::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kPathMax = kPathSize - 1;
constexpr size_t kMaxDropped = 12;

// A one-note song, the real input that may be dropped (as "song.mid",
// "keep.mid" or "sub/b.mid"); "keep.fem" stands where an output may go.
const Bytes kSong = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    1,    0,    1,
                     0x01, 0xE0, 'M',  'T',  'r',  'k',  0,    0,    0,    12,   0x00, 0x90,
                     0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
const Bytes kKeep = {'k', 'e', 'e', 'p'};

class ListDrop : public DropSource {
 public:
  explicit ListDrop(const std::vector<std::string>& paths) : paths_(paths) {}
  uint32_t Count() override { return static_cast<uint32_t>(paths_.size()); }
  uint32_t Path(uint32_t i, char* slot, uint32_t size) override {
    const std::string& p = paths_.at(i);
    if (size > 0) {
      size_t n = std::min<size_t>(p.size(), size - 1);
      std::copy(p.begin(), p.begin() + static_cast<ptrdiff_t>(n), slot);
      slot[n] = '\0';
    }
    return static_cast<uint32_t>(p.size());
  }
  void Finish() override { ++finished; }
  int finished = 0;

 private:
  const std::vector<std::string>& paths_;
};

class Answers : public UserPrompt {
 public:
  explicit Answers(bool yes) : yes_(yes) {}
  void ShowMessage(const Message&) override {}
  bool AskYesNo(const Message&) override { return yes_; }

 private:
  bool yes_;
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The batch's order of paths: bytes unsigned, "A" to "Z" read as "a" to "z".
int Order(const std::string& a, const std::string& b) {
  for (size_t i = 0;; ++i) {
    int x = i < a.size() ? static_cast<uint8_t>(a[i]) : -1;
    int y = i < b.size() ? static_cast<uint8_t>(b[i]) : -1;
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
    if (x < 0) return 0;
  }
}

int Sign(int v) { return (v > 0) - (v < 0); }

std::string Padded(int32_t number, int width) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// TopName's numbering: the run of digits that ends at its fifth byte, the
// bytes before it the prefix; nothing without a fifth byte.
std::string CheckNumbering(const std::string& top, const NumberingState& n) {
  if (n.on != !top.empty()) return "numbering on for an empty TopName, or off for a full one";
  if (!n.on) return "";
  std::string head = top.substr(0, 5);
  size_t run = 0;
  if (head.size() == 5) {
    while (run < 5 && head[4 - run] >= '0' && head[4 - run] <= '9') ++run;
  }
  int32_t limit = 1;
  for (size_t i = 0; i < run; ++i) limit *= 10;
  std::string digits = head.substr(head.size() - run);
  int32_t number = run == 0 ? 0 : std::stoi(digits);
  if (n.width != static_cast<int>(run) || n.prefix != head.substr(0, head.size() - run) ||
      n.number != number || n.limit != limit) {
    return "TopName \"" + top + "\" read as prefix \"" + n.prefix + "\", width " +
           std::to_string(n.width) + ", number " + std::to_string(n.number);
  }
  return "";
}

// Where each character of text starts, from `from` on, as the path rules
// read characters: a lead byte and the byte after it are one. The end of the
// text closes the list.
std::vector<size_t> CharacterStarts(const std::string& text, size_t from) {
  std::vector<size_t> starts;
  for (size_t i = from; i < text.size();) {
    starts.push_back(i);
    i += IsPathLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  starts.push_back(text.size());
  return starts;
}

// What a split must look like, whatever the path: the four parts join to
// the path; the drive is "X:" exactly where the platform has drives and the
// path starts so; no part boundary falls inside a double-byte character; the
// directory is empty or ends in a separator, and no separator follows it;
// the extension is empty or one dot and what follows it, without another
// dot; without an extension the base name holds no dot. A separator or a
// dot counts only as a character of its own, never as the second byte of
// another.
std::string CheckSplit(const std::string& path, const PathParts& parts) {
  auto fault = [&](const char* what) {
    return "path \"" + path + "\" split as \"" + parts.drive + "\" \"" + parts.directory + "\" \"" +
           parts.base + "\" \"" + parts.extension + "\": " + what;
  };
  if (parts.drive + parts.directory + parts.base + parts.extension != path) {
    return fault("the parts do not join to the path");
  }
  bool drive = PathsHaveDrives() && path.size() >= 2 && path[1] == ':';
  if (parts.drive.size() != (drive ? 2u : 0u)) return fault("the drive is wrong");

  const size_t dirAt = parts.drive.size();
  const size_t baseAt = dirAt + parts.directory.size();
  const size_t extAt = baseAt + parts.base.size();
  const std::vector<size_t> starts = CharacterStarts(path, dirAt);
  auto boundary = [&](size_t at) { return std::binary_search(starts.begin(), starts.end(), at); };
  if (!boundary(baseAt) || !boundary(extAt)) return fault("a double-byte character is cut");
  if (!parts.directory.empty() && !(boundary(baseAt - 1) && IsPathSeparator(path[baseAt - 1]))) {
    return fault("the directory does not end in a separator");
  }

  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const size_t at = starts[k];
    const bool single = starts[k + 1] - at == 1;
    const bool separator = single && IsPathSeparator(path[at]);
    const bool dot = single && path[at] == '.';
    if (at >= baseAt && separator) return fault("a separator behind the directory");
    if (at == extAt && !dot) return fault("the extension does not start with a dot");
    if (at > extAt && dot) return fault("a second dot in the extension");
    if (at >= baseAt && parts.extension.empty() && dot) return fault("a dot, yet no extension");
  }
  return "";
}

bool Unsafe(const std::string& text) {
  // Nothing the case writes may land outside its directory.
  return text.find("..") != std::string::npos || (!text.empty() && text[0] == '/');
}

}  // namespace

std::string BatchCase(const uint8_t* data, size_t size, const std::string& scratch) {
  if (size < 1) return "";
  const uint8_t flags = data[0];
  std::vector<std::string> fields(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  fields.resize(std::max<size_t>(fields.size(), 3));
  if (fields.size() > 3 + kMaxDropped) fields.resize(3 + kMaxDropped);
  for (const std::string& f : fields) {
    if (Unsafe(f)) return "";
  }

  Settings settings;
  SetDefaults(settings);
  ForceStartupValues(settings);
  settings.SortNul = flags & 1;
  settings.SortDwn = (flags >> 1) & 1;
  const bool yes = (flags >> 2) & 1;
  char* texts[3] = {settings.TopName, settings.SecName, settings.OutDir};
  for (int i = 0; i < 3; ++i) {
    std::string t = fields[static_cast<size_t>(i)].substr(0, 15);
    std::copy(t.begin(), t.end(), texts[i]);
    texts[i][t.size()] = '\0';
  }
  const std::string top = settings.TopName, secName = settings.SecName, outDir = settings.OutDir;
  const std::vector<std::string> dropped(fields.begin() + 3, fields.end());

  // The pure parts first: numbering, the split and the order.
  NumberingState numbering = ReadNumbering(settings.TopName);
  std::string fault = CheckNumbering(top, numbering);
  if (!fault.empty()) return fault;
  if (FormatNumbered(numbering) != numbering.prefix + Padded(numbering.number, numbering.width)) {
    return "FormatNumbered gave \"" + FormatNumbered(numbering) + "\"";
  }
  for (const std::string& a : dropped) {
    fault = CheckSplit(a, SplitPath(a.c_str()));
    if (!fault.empty()) return fault;
    for (const std::string& b : dropped) {
      if (Sign(ComparePaths(a.c_str(), b.c_str())) != Order(a, b)) {
        return "ComparePaths(\"" + a + "\", \"" + b + "\") is out of order";
      }
    }
  }

  // Then the batch itself, in a fresh directory that is the current one.
  std::error_code error;
  fs::path home = fs::path(scratch) / "batch";
  fs::remove_all(home, error);
  fs::create_directories(home / "sub", error);
  WriteFile(home / "song.mid", kSong);
  WriteFile(home / "keep.mid", kSong);
  WriteFile(home / "sub" / "b.mid", kSong);
  WriteFile(home / "keep.fem", kKeep);
  fs::path before = fs::current_path(error);
  if (::chdir(home.c_str()) != 0) return "cannot enter " + home.string();

  ConversionState state;
  ListDrop drop(dropped);
  Answers prompt(yes);
  std::vector<BatchFileResult> report;
  ConvertDroppedFiles(state, settings, drop, prompt, &report);

  auto check = [&]() -> std::string {
    if (drop.finished != 1)
      return "the drop was finished " + std::to_string(drop.finished) + " times";
    if (report.size() != dropped.size()) return "the report does not list every dropped file";

    // Too long to fetch: left out in drop order, ahead of the rest. The
    // rest in the order the settings ask for, equal paths as dropped.
    std::vector<std::string> order;
    size_t at = 0;
    for (const std::string& p : dropped) {
      if (p.size() <= kPathMax) {
        order.push_back(p);
        continue;
      }
      const BatchFileResult& r = report[at++];
      if (r.input != p.substr(0, kPathMax) || r.outcome != BatchOutcome::PathTooLong) {
        return "a dropped path of " + std::to_string(p.size()) + " bytes was not left out";
      }
    }
    if (settings.SortNul != 1) {
      bool down = settings.SortDwn == 1;
      std::stable_sort(order.begin(), order.end(),
                       [down](const std::string& a, const std::string& b) {
                         return down ? Order(a, b) > 0 : Order(a, b) < 0;
                       });
    }

    // Two files may be given the same output name (width 0, or one base
    // name with two extensions): only the last job on it leaves a file there.
    std::map<std::string, size_t> lastJob;
    for (size_t i = 0; i < report.size(); ++i) {
      if (report[i].outcome == BatchOutcome::Converted ||
          report[i].outcome == BatchOutcome::NotConverted) {
        lastJob[report[i].output] = i;
      }
    }

    NumberingState n = numbering;
    bool stopped = false;
    for (const std::string& p : order) {
      const size_t index = at;
      const BatchFileResult& r = report[at++];
      if (r.input != p) return "file \"" + p + "\" out of order, \"" + r.input + "\" came";
      if (stopped) {
        if (r.outcome != BatchOutcome::NotReached) return "a file behind a stop was converted";
        continue;
      }
      PathParts parts = SplitPath(p.c_str());
      std::string dir = parts.drive + parts.directory + outDir;
      if (!outDir.empty()) dir += kPathSeparator;
      std::string out = dir;
      if (n.on) out += n.prefix + Padded(n.number, n.width);
      out += parts.base + (secName.empty() ? parts.extension : secName);
      if (dir.size() > kPathMax || out.size() > kPathMax) {
        if (r.outcome != BatchOutcome::PathTooLong || !r.output.empty()) {
          return "output \"" + out + "\" is longer than 259 bytes but was used";
        }
        continue;
      }
      if (r.output != out)
        return "\"" + p + "\" was given \"" + r.output + "\", not \"" + out + "\"";
      switch (r.outcome) {
        case BatchOutcome::DirectoryFailed:
          if (fs::exists(dir, error))
            return "directory \"" + dir + "\" exists, yet its creation failed";
          stopped = true;
          continue;
        case BatchOutcome::Converted: {
          if (lastJob[out] != index) break;  // a later file's job wrote over it
          Bytes file = ReadFile(out);
          fault = validity::CheckOutput(file.data(), file.size());
          if (!fault.empty() || file.empty())
            return "\"" + out + "\" is not a good output: " + fault;
          break;
        }
        case BatchOutcome::NotConverted:
          break;
        default:
          return "\"" + p + "\" reached the job but is reported as neither converted nor not";
      }
      n.number = n.number + 1 == n.limit ? 0 : n.number + 1;
    }

    std::string wantTop = n.on ? (n.prefix + Padded(n.number, n.width)).substr(0, 15) : top;
    if (settings.TopName != wantTop) {
      return "TopName became \"" + std::string(settings.TopName) + "\", not \"" + wantTop + "\"";
    }

    // Nothing lost: a file of the case's own changes only where a job with
    // another input was told to write it and the answer was Yes (a file
    // that is the job's own input is never written, whatever the answer).
    const std::pair<const char*, const Bytes*> files[] = {
        {"song.mid", &kSong}, {"keep.mid", &kSong}, {"sub/b.mid", &kSong}, {"keep.fem", &kKeep}};
    for (const auto& [name, bytes] : files) {
      if (ReadFile(name) == *bytes) continue;
      bool allowed = false;
      for (const BatchFileResult& r : report) {
        bool job = r.outcome == BatchOutcome::Converted || r.outcome == BatchOutcome::NotConverted;
        if (job && fs::equivalent(r.output, name, error) && !fs::equivalent(r.input, name, error)) {
          allowed = yes;
        }
      }
      if (!allowed) return std::string(name) + " changed, and no job was allowed to write it";
    }
    return "";
  };
  fault = check();
  if (::chdir(before.c_str()) != 0) return "cannot go back to " + before.string();
  return fault;
}

}  // namespace quilmo::fuzz
