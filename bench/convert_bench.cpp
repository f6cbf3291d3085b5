// Throughput of the whole conversion of 16 MB, 64-track dense songs, and
// the peak memory of a conversion job run in a process of its own.
//   quilmo_bench [benchmark flags]
// Targets on the development machine: at least 100 MB/s, and a peak
// resident size of at most 6 x the input + 32 MiB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/dense_song.h"
#include "engine/engine.h"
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

quilmo::Settings BenchSettings() {
  quilmo::Settings s;
  quilmo::SetDefaults(s);
  quilmo::ForceStartupValues(s);
  return s;
}

void Convert(benchmark::State& state, const std::vector<uint8_t>& song) {
  quilmo::Settings settings = BenchSettings();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    quilmo::ConversionState cs;
    quilmo::ConvertBuffer(cs, settings, song.data(), song.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * song.size()));
  state.counters["input_MB"] = static_cast<double>(song.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(out.size()) / 1e6;
}
// The target: sequenced music, phrases repeating per track.
void BM_ConvertPhraseSong(benchmark::State& state) { Convert(state, Song()); }
BENCHMARK(BM_ConvertPhraseSong)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every event at random, for comparison: no pattern for the branch predictor.
void BM_ConvertRandomSong(benchmark::State& state) { Convert(state, RandomSong()); }
BENCHMARK(BM_ConvertRandomSong)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole job (read, convert, write) in a child process, so that its peak
// resident size is its own.
void ReportPeakMemory() {
  char dir[] = "/tmp/quilmo-bench-XXXXXX";
  if (!mkdtemp(dir)) return;
  std::string in = std::string(dir) + "/dense.mid", out = std::string(dir) + "/dense.fem";
  const std::vector<uint8_t>& song = Song();
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return;
  std::fwrite(song.data(), 1, song.size(), f);
  std::fclose(f);
  pid_t pid = fork();
  if (pid == 0) {
    struct NoPrompt : quilmo::UserPrompt {
      void ShowMessage(const char* text) override { std::fprintf(stderr, "%s\n", text); }
      bool AskYesNo(const char*) override { return true; }
    } prompt;
    quilmo::ConversionState cs;
    _exit(quilmo::ConvertFile(cs, BenchSettings(), in.c_str(), out.c_str(), prompt) == 0 ? 0 : 1);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
  double input = static_cast<double>(song.size());
  double limit = 6.0 * input + 32.0 * 1024 * 1024;
  std::printf("peak memory of one job: %.1f MiB for %.1f MiB of input (%.2f x input); limit %.1f MiB: %s\n",
              peak / 1048576.0, input / 1048576.0, peak / input, limit / 1048576.0,
              peak <= limit ? "within" : "OVER");
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportPeakMemory();
  return 0;
}
