// Every file written beside a song (the report's JSON, the piano roll's SVG
// and PNG) goes the song's way: through OutputFile, a new file beside the
// target renamed into place, with the song's question before an existing
// file is replaced and never over a file the run reads or writes as
// something else.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace quilmo {

// The bytes into path, whole or not at all: a unique temporary file beside
// it, flushed and renamed over it (a link written through, a device
// written as it is, a directory or FIFO refused). False on any failure;
// path is then as it was.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

enum class Written { Yes, Declined, Failed };

// WriteWholeFile after the overwrite question for an existing path
// (answered by --yes / --no, else on the terminal, else No). Declined when
// the answer was No, Failed (with the job's message shown) when the file
// could not be written; the file is then as it was.
Written WriteAskedFile(const std::string& path, const std::string& bytes, UserPrompt& prompt);

// The same for bytes made piece by piece: produce hands each piece to the
// writer it is given, which says false once a piece could not be written.
using PieceWriter = std::function<bool(const char* data, size_t size)>;
Written WriteAskedFile(const std::string& path,
                       const std::function<void(const PieceWriter& write)>& produce,
                       UserPrompt& prompt);

// The first of others that names the same file as path, however either is
// spelled (links, "./", "..", a file yet to be made in the same
// directory); nullptr when none does. "-" names no file.
const std::string* SameFileAs(const std::string& path, const std::vector<std::string>& others);

// The refusal of a file the run would write over another of its files,
// the same words for every command: empty when path names none of others,
// else "OPTION PATH names the file OTHER of this run", OPTION being what
// names path ("--png"), or "the output" for nullptr (the song's, the
// picture's).
std::string SameFileRefusal(const char* option, const std::string& path,
                            const std::vector<std::string>& others);

}  // namespace quilmo
