// What each fuzz target holds true for any input whatever. The libFuzzer
// entry points (fuzz_*.cpp) and the corpus replay test in tests/validity
// share these, so an input that once broke a property is replayed by every
// test run.
//
// Each case returns "" when every property held for the input, else what
// went wrong. Crashes, sanitizer reports and hangs are caught by the
// sanitizers and libFuzzer around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings_vars.h"

namespace quilmo::fuzz {

// The conversion input: byte 0 is a count n of setting overrides, then n
// records of five bytes (a setting index, then a 32-bit little-endian value
// that the setting takes as it stands, whatever the dialogs allow), the rest
// is the input file. The index counts over the rows of ConversionTable and then
// VolumeTable (settings/settings_table.h), modulo their number, 60.
// Settings start from what every run starts with.
const uint8_t* DecodeConvertInput(const uint8_t* data, size_t size, Settings& settings,
                                  size_t& fileSize);
// The setting of override index i, as --set names it ("ChgSet.Dif_tt").
std::string ConvertSettingName(uint8_t index);

// ConvertBuffer on the decoded settings and file: the result is a good
// output (tests/validity/smf_validity.h) or nothing with a failing status
// that the header and chunks explain, a second job on the same records gives
// the same bytes, and per key the output alternates note-on and note-off.
std::string ConvertCase(const uint8_t* data, size_t size);

// ConvertCase's input converted with the conversion report on: the same
// status and bytes as without it, counts that agree with the output (its
// note-ons, the roll's notes) and with each other, and the same counts from
// a second job on the same records. It shares the convert target's corpus.
std::string ReportCase(const uint8_t* data, size_t size);

// The INI reader and writer, on a settings file made of the input (after a
// two-byte head: the row to change and the length of its new text). Loading,
// saving one key and loading again changes that key alone and no other
// line; a save of the key's table and a load give the same settings back,
// and saving them once more leaves every line as it was. scratch: a
// directory the case may fill.
std::string IniCase(const uint8_t* data, size_t size, const std::string& scratch);

// The dropped-file batch on paths, TopName, SecName, OutDir and the order
// taken from the input, in the scratch directory (which becomes the current
// one): TopName's numbering, the path split, the output names, the order,
// the 259-byte limit, and the one real input file left byte for byte.
std::string BatchCase(const uint8_t* data, size_t size, const std::string& scratch);

// quilmo dump's walk on the input in memory, through the listing, the CSV
// and the JSON: it ends, the JSON's "whole" is the status of the walk (the
// CSV may find more that it cannot hold, never less), and a file that the
// validity checker passes as a converted output with a standard header it
// lists as undamaged.
std::string DumpCase(const uint8_t* data, size_t size);

// The writers on a song and a name (byte 0: the roll's range, bits 0-1 none,
// --from, --to or both far past the end, bits 2-7 where in the song; byte 1:
// the name's length, bits 0-5; the name; the song): the report's JSON for
// one file and a batch, the roll's SVG and dump --json pass strict parsers
// (fuzz/strict_json.h, expat) and are clean UTF-8, as is dump's
// listing; dump --csv ends with its End_of_file record; a roll refused for
// its size names --from and --to; the roll drawn from the song's notes
// handed over one by one is the same bytes or the same refusal.
std::string WritersCase(const uint8_t* data, size_t size, const std::string& scratch);

}  // namespace quilmo::fuzz
