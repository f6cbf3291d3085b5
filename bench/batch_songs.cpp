// The songs of the batch benchmark (scripts/bench-batch.sh), and the
// conversion of all of them in one process, as the batch's floor:
//
//   quilmo_batch_songs write DIR COUNT    COUNT songs of arranged music,
//                                         sizes around a median of 47 KB
//   quilmo_batch_songs convert DIR        every song of DIR, read into
//                                         memory first, converted in turn;
//                                         prints the seconds it took
#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "engine/engine.h"
#include "settings/settings_vars.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  return std::fclose(f) == 0;
}

int Write(const std::string& dir, long count) {
  // Sizes spread as a collection's are: log-normal around 47 KB, from a
  // few KB to a few hundred.
  std::mt19937 random(47);
  std::lognormal_distribution<double> size(std::log(47000.0), 0.6);
  for (long i = 0; i < count; ++i) {
    size_t bytes = static_cast<size_t>(std::min(600000.0, std::max(3000.0, size(random))));
    char name[32];
    std::snprintf(name, sizeof name, "/song%05ld.mid", i);
    if (!WriteFile(dir + name, quilmo::bench::SequencerSong(bytes, static_cast<uint32_t>(i + 1)))) {
      std::perror((dir + name).c_str());
      return 1;
    }
  }
  return 0;
}

int Convert(const std::string& dir) {
  std::vector<std::vector<uint8_t>> songs;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  while (struct dirent* e = readdir(d)) {
    if (std::strstr(e->d_name, ".mid") == nullptr) continue;
    songs.emplace_back();
    if (!ReadFile(dir + "/" + e->d_name, songs.back())) return 1;
  }
  closedir(d);
  quilmo::Settings settings;
  quilmo::SetDefaults(settings);
  quilmo::ForceStartupValues(settings);
  quilmo::ConversionState state;
  std::vector<uint8_t> out;
  auto start = std::chrono::steady_clock::now();
  for (const std::vector<uint8_t>& song : songs) {
    quilmo::ConvertBuffer(state, settings, song.data(), song.size(), out);
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu %.6f\n", songs.size(), took.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], std::atol(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "convert") == 0) return Convert(argv[2]);
  std::fprintf(stderr, "usage: quilmo_batch_songs write DIR COUNT | convert DIR\n");
  return 2;
}
