// Writes generated songs into a folder, for the browser page's tests:
// quilmo_test_songs SEED COUNT FOLDER writes FOLDER/gen-NNN.mid, songs 0 to
// COUNT - 1 of the set drawn from SEED (well-formed and damaged ones alike).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/song_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quilmo_test_songs SEED COUNT FOLDER\n");
    return 2;
  }
  const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    quilmo::test::GeneratedSong song = quilmo::test::GenerateSong(seed, i);
    const std::string path = std::string(argv[3]) + "/" + song.name + ".mid";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr ||
        std::fwrite(song.bytes.data(), 1, song.bytes.size(), f) != song.bytes.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
