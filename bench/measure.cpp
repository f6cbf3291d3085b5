// What a conversion costs, set against what it must cost at least: the CPU
// time of converting each benchmark song (user + system, every thread
// counted), the CPU time of a loop that only decodes the same file, and the
// peak memory of a whole job in a process of its own.
//
//   quilmo_measure [--rounds N] [--min-cpu SECONDS] [--songs NAME,...]
//                  [--build LABEL=DRIVER]...
//
// Every measurement runs in a process started for it, so that builds measured
// side by side share nothing but the machine. --build names other drivers
// (this program built against another engine); without it the table has
// this build only. Rounds take every build in turn, song by song, so noise
// falls on all of them alike; the table holds the median of the rounds.
//
// Targets: CPU per conversion within 3 x the decode loop's; a conversion
// with the report's counters within 1.2 x one without; peak memory of a
// job at most 3 x the input + 16 MiB.
//
// The measuring processes are started as
//   quilmo_measure --cpu fresh|reused|report|decode FILE MIN_CPU
//   quilmo_measure --one-job INPUT OUTPUT
// and the songs, for a profiler, are written by
//   quilmo_measure --write-songs DIR
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/decode_only.h"
#include "bench/dense_song.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "settings/settings_vars.h"

// scripts/bench-compare.sh builds this driver against older engines too,
// whose prompt took texts before the message catalogue existed.
#if __has_include("messages/messages.h")
#include "messages/messages.h"
#define QUILMO_PROMPT_TAKES_MESSAGES 1
#endif

namespace {

constexpr size_t kSongBytes = 16u << 20;
constexpr double kMiB = 1048576.0;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

quilmo::Settings BenchSettings() {
  quilmo::Settings s;
  quilmo::SetDefaults(s);
  quilmo::ForceStartupValues(s);
  return s;
}

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// --cpu: one untimed run, then runs until min_cpu seconds of CPU time have
// gone and at least three were made. "fresh" gives every conversion a
// ConversionState of its own (one job per process, as the command line
// runs); "reused" keeps one for all (a batch); "report" is "fresh" with the
// counters of --report on (a ConversionReport, no notes kept).
int MeasureCpu(const std::string& kind, const char* path, double minCpu) {
  std::vector<uint8_t> song;
  if (!ReadWhole(path, song)) return 1;
  quilmo::Settings settings = BenchSettings();
  std::vector<uint8_t> out;
  quilmo::ConversionState reused;
  quilmo::bench::Decoded decoded;
  uint64_t checksum = 0;
  auto once = [&]() {
    if (kind == "decode") {
      decoded = quilmo::bench::DecodeOnly(song.data(), song.size());
      checksum += decoded.checksum;
    } else if (kind == "fresh") {
      quilmo::ConversionState state;
      quilmo::ConvertBuffer(state, settings, song.data(), song.size(), out);
    } else if (kind == "report") {
      quilmo::ConversionState state;
      quilmo::ConversionReport report;
      state.report = &report;
      quilmo::ConvertBuffer(state, settings, song.data(), song.size(), out);
      checksum += static_cast<uint64_t>(report.eventsIn);
    } else {
      quilmo::ConvertBuffer(reused, settings, song.data(), song.size(), out);
    }
  };
  if (kind != "decode" && kind != "fresh" && kind != "reused" && kind != "report") return 2;
  once();
  double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  int runs = 0;
  double cpu = 0;
  do {
    once();
    ++runs;
    cpu = CpuSeconds() - cpu0;
  } while (runs < 3 || cpu < minCpu);
  double wall = WallSeconds() - wall0;
  if (kind == "decode" && !decoded.complete) {
    std::fprintf(stderr, "%s: the decode loop stopped before the end of a track\n", path);
    return 1;
  }
  // Output bytes for a conversion, events for the decode loop; the checksum
  // is printed only to be used.
  std::printf("%.6f %.6f %d %llu %llu\n", cpu / runs, wall / runs, runs,
              static_cast<unsigned long long>(kind == "decode" ? decoded.events : out.size()),
              static_cast<unsigned long long>(checksum & 0xFFFF));
  return 0;
}

// --one-job: the whole job (read the file, convert, write the output) in a
// process started for it, which reports the high-water mark of its own
// memory (VmHWM; a fork would count the parent's pages as well) and the CPU
// time of the job.
int RunOneJob(const char* in, const char* out) {
  struct NoPrompt : quilmo::UserPrompt {
#ifdef QUILMO_PROMPT_TAKES_MESSAGES
    void ShowMessage(const quilmo::Message& message) override {
      std::fprintf(stderr, "%s\n", quilmo::BoxText(message).c_str());
    }
    bool AskYesNo(const quilmo::Message&) override { return true; }
#else
    void ShowMessage(const char* text) override { std::fprintf(stderr, "%s\n", text); }
    bool AskYesNo(const char*) override { return true; }
#endif
  } prompt;
  double cpu0 = CpuSeconds();
  {
    quilmo::ConversionState cs;
    if (quilmo::ConvertFile(cs, BenchSettings(), in, out, prompt) != 0) return 1;
  }
  double cpu = CpuSeconds() - cpu0;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  if (kib < 0) return 1;
  std::printf("%ld %.6f\n", kib, cpu);
  return 0;
}

struct Song {
  const char* name;
  std::vector<uint8_t> (*make)();
  const char* about;
};

const Song kSongs[] = {
    {"stress", [] { return quilmo::bench::DenseSong(kSongBytes); },
     "64 tracks, every event at random"},
    {"sequencer", [] { return quilmo::bench::SequencerSong(kSongBytes); },
     "16 tracks of arranged music: chords, pedal, CC7/CC11 curves, tempo map"},
    {"phrase", [] { return quilmo::bench::PhraseSong(kSongBytes); },
     "64 tracks repeating short phrases"},
    {"meta-heavy", [] { return quilmo::bench::MetaHeavySong(kSongBytes); },
     "1 track of 00 FF 58 00"},
    {"note-heavy", [] { return quilmo::bench::NoteHeavySong(kSongBytes); },
     "1 track of note-ons a tick apart, running status"},
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a measuring process; its one line of numbers goes into values.
bool Run(const std::string& command, std::vector<double>& values) {
  values.clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char line[512] = {};
  bool got = std::fgets(line, sizeof line, p) != nullptr;
  bool ok = pclose(p) == 0 && got;
  for (char* at = line; ok;) {
    char* next = nullptr;
    double v = std::strtod(at, &next);
    if (next == at) break;
    values.push_back(v);
    at = next;
  }
  return ok && !values.empty();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Build {
  std::string label, driver;
};

// What the rounds gathered for one song and one build.
struct Samples {
  std::vector<double> fresh, reused, report, job, peakKib;
  bool failed = false;
};

std::string Cell(double v, const char* format, int width) {
  char text[64];
  if (v < 0) {
    std::snprintf(text, sizeof text, "%*s", width, "failed");
  } else {
    char number[48];
    std::snprintf(number, sizeof number, format, v);
    std::snprintf(text, sizeof text, "%*s", width, number);
  }
  return text;
}

// Writes each song to DIR/NAME.mid.
bool WriteSongs(const std::string& dir, const std::vector<const Song*>& songs,
                std::vector<double>& sizes) {
  for (const Song* s : songs) {
    std::vector<uint8_t> bytes = s->make();
    std::string path = dir + "/" + s->name + ".mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    sizes.push_back(static_cast<double>(bytes.size()));
  }
  return true;
}

int Table(const std::string& self, const std::vector<Build>& builds,
          const std::vector<const Song*>& songs, int rounds, double minCpu) {
  char dir[] = "/tmp/quilmo-measure-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::vector<double> inputBytes;
  if (!WriteSongs(dir, songs, inputBytes)) return 1;

  char minCpuText[32];
  std::snprintf(minCpuText, sizeof minCpuText, "%g", minCpu);
  std::vector<std::vector<double>> decode(songs.size());
  std::vector<std::vector<Samples>> samples(songs.size(), std::vector<Samples>(builds.size()));
  std::vector<double> values;
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < songs.size(); ++i) {
      std::string in = std::string(dir) + "/" + songs[i]->name + ".mid";
      std::string out = std::string(dir) + "/" + songs[i]->name + ".fem";
      std::fprintf(stderr, "round %d/%d: %s\n", r + 1, rounds, songs[i]->name);
      if (Run(Quoted(self) + " --cpu decode " + Quoted(in) + " " + minCpuText, values)) {
        decode[i].push_back(values[0]);
      }
      for (size_t b = 0; b < builds.size(); ++b) {
        Samples& s = samples[i][b];
        std::string driver = Quoted(builds[b].driver);
        for (const char* kind : {"fresh", "reused", "report"}) {
          bool ok = Run(driver + " --cpu " + kind + " " + Quoted(in) + " " + minCpuText, values);
          if (ok) {
            (std::strcmp(kind, "fresh") == 0    ? s.fresh
             : std::strcmp(kind, "reused") == 0 ? s.reused
                                                : s.report)
                .push_back(values[0]);
          }
          s.failed = s.failed || !ok;
        }
        std::remove(out.c_str());
        if (Run(driver + " --one-job " + Quoted(in) + " " + Quoted(out), values) &&
            values.size() >= 2) {
          s.peakKib.push_back(values[0]);
          s.job.push_back(values[1]);
        } else {
          s.failed = true;
        }
        std::remove(out.c_str());
      }
    }
  }

  std::printf(
      "\nCPU seconds per conversion (user + system, all threads), median of %d rounds;\n"
      "fresh: a new ConversionState each time; reused: one for all; job: ConvertFile in a\n"
      "process of its own (read, convert, write); x decode: fresh / decode loop (target 3);\n"
      "report: fresh with the report's counters; x plain: report / fresh (target 1.2).\n"
      "Peak: VmHWM of that job; limit 3 x input + 16 MiB (the benchmark songs), 4x: 4 x input +\n"
      "16 MiB (every kind of input).%s\n\n",
      rounds,
      builds.size() > 1
          ? "\nx first: fresh / the first build's; the first build is SLOWER than another\n"
            "when its fresh or job time is more than 3% above that build's."
          : "");
  size_t labelWidth = 5;
  for (const Build& b : builds) labelWidth = std::max(labelWidth, b.label.size());
  int lw = static_cast<int>(labelWidth);
  std::printf("%-11s %8s %-*s %8s %8s %8s %7s %8s %8s %8s %7s %9s %9s %6s  %s\n", "song",
              "input MB", lw, "build", "fresh s", "reused s", "report s", "x plain", "job s",
              "decode s", "x decode", "x first", "peak MiB", "limit MiB", "4x MiB", "targets");
  for (size_t i = 0; i < songs.size(); ++i) {
    double dec = Median(decode[i]);
    double limit = 3.0 * inputBytes[i] / kMiB + 16.0;
    double limit4 = 4.0 * inputBytes[i] / kMiB + 16.0;
    for (size_t b = 0; b < builds.size(); ++b) {
      const Samples& s = samples[i][b];
      double fresh = Median(s.fresh), reused = Median(s.reused), job = Median(s.job);
      double report = Median(s.report);
      double plain = report > 0 && fresh > 0 ? report / fresh : -1;
      double first = Median(samples[i][0].fresh);
      double relative = fresh > 0 && first > 0 ? fresh / first : -1;
      double peak = s.peakKib.empty() ? -1 : Median(s.peakKib) / 1024.0;
      double ratio = fresh > 0 && dec > 0 ? fresh / dec : -1;
      std::string verdict;
      if (s.failed) {
        verdict = "RUN FAILED";
      } else {
        bool cpuOk = ratio <= 3.0, memOk = peak <= limit;
        verdict = cpuOk && memOk     ? "met"
                  : !cpuOk && !memOk ? "CPU, MEMORY over"
                  : !cpuOk           ? "CPU over"
                                     : "MEMORY over";
        if (plain > 1.2) verdict += "; REPORT over";
        if (peak > limit4) verdict += "; over 4x";
      }
      for (size_t o = 1; b == 0 && o < builds.size(); ++o) {
        double otherFresh = Median(samples[i][o].fresh), otherJob = Median(samples[i][o].job);
        if ((otherFresh > 0 && fresh > 1.03 * otherFresh) ||
            (otherJob > 0 && job > 1.03 * otherJob)) {
          verdict += "; SLOWER than " + builds[o].label;
        }
      }
      std::printf("%-11s %8.1f %-*s %s %s %s %s %s %s %s %s %s %9.1f %6.1f  %s\n",
                  b == 0 ? songs[i]->name : "", inputBytes[i] / 1e6, lw, builds[b].label.c_str(),
                  Cell(fresh, "%.3f", 8).c_str(), Cell(reused, "%.3f", 8).c_str(),
                  Cell(report, "%.3f", 8).c_str(), Cell(plain, "%.2f", 7).c_str(),
                  Cell(job, "%.3f", 8).c_str(), Cell(dec, "%.3f", 8).c_str(),
                  Cell(ratio, "%.1f", 8).c_str(), Cell(relative, "%.2f", 7).c_str(),
                  Cell(peak, "%.1f", 9).c_str(), limit, limit4, verdict.c_str());
    }
  }
  std::printf("\nSongs:\n");
  for (const Song* s : songs) std::printf("  %-11s %s\n", s->name, s->about);

  for (const Song* s : songs) std::remove((std::string(dir) + "/" + s->name + ".mid").c_str());
  rmdir(dir);
  return 0;
}

std::string SelfPath(const char* argv0) {
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
}

int Usage() {
  std::fprintf(stderr,
               "usage: quilmo_measure [--rounds N] [--min-cpu SECONDS] [--songs NAME,...] "
               "[--build LABEL=DRIVER]...\n"
               "songs:");
  for (const Song& s : kSongs) std::fprintf(stderr, " %s", s.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--write-songs") {
    std::vector<const Song*> all;
    for (const Song& s : kSongs) all.push_back(&s);
    std::vector<double> sizes;
    if (!WriteSongs(args[1], all, sizes)) return 1;
    for (size_t i = 0; i < all.size(); ++i)
      std::printf("%s/%s.mid %.0f\n", argv[2], all[i]->name, sizes[i]);
    return 0;
  }
  if (args.size() == 3 && args[0] == "--one-job") return RunOneJob(argv[2], argv[3]);
  if (args.size() == 4 && args[0] == "--cpu")
    return MeasureCpu(args[1], argv[3], std::atof(argv[4]));

  std::string self = SelfPath(argv[0]);
  std::vector<Build> builds = {{"this", self}};
  std::vector<const Song*> songs;
  int rounds = 3;
  double minCpu = 1.0;
  bool others = false;
  for (size_t i = 0; i < args.size(); ++i) {
    bool more = i + 1 < args.size();
    if (args[i] == "--rounds" && more) {
      rounds = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--min-cpu" && more) {
      minCpu = std::atof(args[++i].c_str());
    } else if (args[i] == "--build" && more) {
      std::string given = args[++i];  // LABEL=DRIVER
      size_t eq = given.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      // The first --build takes the place of this build's default row.
      if (!others) builds.clear();
      others = true;
      builds.push_back({given.substr(0, eq), given.substr(eq + 1)});
    } else if (args[i] == "--songs" && more) {
      std::string list = args[++i] + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
           at = comma + 1) {
        std::string name = list.substr(at, comma - at);
        const Song* found = nullptr;
        for (const Song& s : kSongs) found = name == s.name ? &s : found;
        if (!found) return Usage();
        songs.push_back(found);
      }
    } else {
      return Usage();
    }
  }
  if (songs.empty()) {
    for (const Song& s : kSongs) songs.push_back(&s);
  }
  return Table(self, builds, songs, rounds, minCpu);
}
