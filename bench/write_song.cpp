// Writes one of the benchmark's songs to a file, to time the command line on
// it: write_song phrase|dense|sequencer|meta-heavy|note-heavy BYTES OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/dense_song.h"

namespace {

struct Kind {
  const char* name;
  std::vector<uint8_t> (*make)(size_t bytes);
};

// A new row is found by main with no other change, but the usage text there lists the names by
// hand. The lambdas capture nothing, so they convert to the plain pointer in make.
const Kind kKinds[] = {
    {"phrase", [](size_t n) { return quilmo::bench::PhraseSong(n); }},
    {"dense", [](size_t n) { return quilmo::bench::DenseSong(n); }},
    {"sequencer", [](size_t n) { return quilmo::bench::SequencerSong(n); }},
    {"meta-heavy", quilmo::bench::MetaHeavySong},
    {"note-heavy", quilmo::bench::NoteHeavySong},
};

}  // namespace

int main(int argc, char** argv) {
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    // The count is tested first, so argv[1] is read only when present; a wrong count ends in the
    // usage message too.
    if (argc == 4 && std::strcmp(argv[1], k.name) == 0) kind = &k;
  }
  if (kind == nullptr) {
    std::fprintf(stderr, "usage: write_song phrase|dense|sequencer|meta-heavy|note-heavy BYTES OUTPUT\n");
    return 2;
  }
  // Decimal digits up to the first other character: 64k asks for 64 bytes.
  size_t bytes = std::strtoull(argv[2], nullptr, 10);
  std::vector<uint8_t> song = kind->make(bytes);
  FILE* f = std::fopen(argv[3], "wb");
  // fclose counts as part of the write, since buffered bytes may reach the disk, and fail, only
  // then.
  if (f == nullptr || std::fwrite(song.data(), 1, song.size(), f) != song.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
