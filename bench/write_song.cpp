// Writes one of the benchmark's songs to a file, to time the command line on
// it: write_song phrase|dense BYTES OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/dense_song.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "phrase") != 0 && std::strcmp(argv[1], "dense") != 0)) {
    std::fprintf(stderr, "usage: write_song phrase|dense BYTES OUTPUT\n");
    return 2;
  }
  size_t bytes = std::strtoull(argv[2], nullptr, 10);
  std::vector<uint8_t> song = std::strcmp(argv[1], "phrase") == 0 ? quilmo::bench::PhraseSong(bytes)
                                                                  : quilmo::bench::DenseSong(bytes);
  FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(song.data(), 1, song.size(), f) != song.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
