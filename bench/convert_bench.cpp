// Throughput of the whole conversion of 16 MB songs (wall time, and CPU
// time of every thread), the decode-only loop for comparison, and the peak
// memory of a conversion job run in a fresh process of its own.
//   quilmo_bench [benchmark flags]
// quilmo_measure prints the same costs as a table against their targets:
// CPU within 3 x the decode loop's, peak memory at most 3 x input + 16 MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/decode_only.h"
#include "bench/dense_song.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "settings/settings_vars.h"

namespace {

constexpr size_t kSongBytes = 16u << 20;

const std::vector<uint8_t>& Song() {
  static const std::vector<uint8_t> song = quilmo::bench::PhraseSong(kSongBytes);
  return song;
}

const std::vector<uint8_t>& RandomSong() {
  static const std::vector<uint8_t> song = quilmo::bench::DenseSong(kSongBytes);
  return song;
}

const std::vector<uint8_t>& SequencerSong() {
  static const std::vector<uint8_t> song = quilmo::bench::SequencerSong(kSongBytes);
  return song;
}

quilmo::Settings BenchSettings() {
  quilmo::Settings s;
  quilmo::SetDefaults(s);
  quilmo::ForceStartupValues(s);
  return s;
}

void Convert(benchmark::State& state, const std::vector<uint8_t>& song,
             quilmo::ConversionReport* report = nullptr) {
  quilmo::Settings settings = BenchSettings();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    quilmo::ConversionState cs;
    cs.report = report;
    quilmo::ConvertBuffer(cs, settings, song.data(), song.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * song.size()));
  state.counters["input_MB"] = static_cast<double>(song.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(out.size()) / 1e6;
}
// Arranged music as a sequencer writes it: 16 tracks, chords, curves.
void BM_ConvertSequencerSong(benchmark::State& state) { Convert(state, SequencerSong()); }
BENCHMARK(BM_ConvertSequencerSong)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Sequenced music with phrases repeating per track.
void BM_ConvertPhraseSong(benchmark::State& state) { Convert(state, Song()); }
BENCHMARK(BM_ConvertPhraseSong)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same with the conversion report's counters at work.
void BM_ConvertPhraseSongWithReport(benchmark::State& state) {
  quilmo::ConversionReport report;
  Convert(state, Song(), &report);
}
BENCHMARK(BM_ConvertPhraseSongWithReport)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Every event at random, for comparison: no pattern for the branch predictor.
void BM_ConvertRandomSong(benchmark::State& state) { Convert(state, RandomSong()); }
BENCHMARK(BM_ConvertRandomSong)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// What reading the events costs at least: the random song, decoded only.
void BM_DecodeOnly(benchmark::State& state) {
  const std::vector<uint8_t>& song = RandomSong();
  for (auto _ : state) {
    quilmo::bench::Decoded d = quilmo::bench::DecodeOnly(song.data(), song.size());
    benchmark::DoNotOptimize(d.checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * song.size()));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole job (read, convert, write) in a process started afresh, which
// reports the high-water mark of its own memory (VmHWM: a fork would count
// this process's pages as well).
constexpr const char* kJobFlag = "--one-job";

int RunOneJob(const char* in, const char* out) {
  struct NoPrompt : quilmo::UserPrompt {
    void ShowMessage(const quilmo::Message& message) override {
      std::fprintf(stderr, "%s\n", quilmo::BoxText(message).c_str());
    }
    bool AskYesNo(const quilmo::Message&) override { return true; }
  } prompt;
  quilmo::ConversionState cs;
  if (quilmo::ConvertFile(cs, BenchSettings(), in, out, prompt) != 0) return 1;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 1;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line + 6, stdout);
  }
  std::fclose(f);
  return 0;
}

void ReportPeakMemory() {
  char dir[] = "/tmp/quilmo-bench-XXXXXX";
  if (!mkdtemp(dir)) return;
  std::string in = std::string(dir) + "/dense.mid", out = std::string(dir) + "/dense.fem";
  const std::vector<uint8_t>& song = Song();
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return;
  std::fwrite(song.data(), 1, song.size(), f);
  std::fclose(f);
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string command =
      std::string(n > 0 ? self : "quilmo_bench") + " " + kJobFlag + " " + in + " " + out;
  double kilobytes = 0;
  FILE* job = popen(command.c_str(), "r");
  bool ran = job && std::fscanf(job, "%lf", &kilobytes) == 1;
  if (job) ran = pclose(job) == 0 && ran;
  double peak = kilobytes * 1024.0;
  double input = static_cast<double>(song.size());
  double limit = 3.0 * input + 16.0 * 1024 * 1024;
  std::printf(
      "peak memory of one job: %.1f MiB for %.1f MiB of input (%.2f x input); limit %.1f MiB: %s\n",
      peak / 1048576.0, input / 1048576.0, peak / input, limit / 1048576.0,
      !ran            ? "JOB FAILED"
      : peak <= limit ? "within"
                      : "OVER");
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kJobFlag) return RunOneJob(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportPeakMemory();
  return 0;
}
