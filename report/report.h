// The conversion report from the engine's counts: an aligned table
// (English or Japanese, in the run's language) and JSON
// (docs/report-schema.json), for one file and for a batch. Text in, text
// out: where it goes is the front end's choice (cli/report.h).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/report.h"
#include "settings/settings_vars.h"

namespace quilmo {

// One file's report: converted false when the job did not write the output
// (the report then holds nothing).
struct FileReport {
  std::string input;
  std::string output;
  bool converted = false;
  ConversionReport report;
};

// The notes of the input, and those the output kept.
int64_t NotesIn(const ConversionReport& report);
int64_t NotesKept(const ConversionReport& report);
// The warning for an output that holds no notes, and why ("every channel
// that holds notes is left out: channel 10"); empty when it holds some.
std::string NoNotesWarning(const ConversionReport& report);
// The same from what a conversion without its report counted: no notes at
// all, or only on channels that are left out (a drums-only song with
// channel 10 off). Standard input, which cannot be read again, keeps the
// plain warning.
std::string NoNotesWarning(const NotesWritten& written, bool standardInput);
// The warning lines for a song whose header the converter reads in its own
// way (format 2, an SMPTE division); empty for any other.
std::vector<std::string> HeaderWarnings(const SongHeader& header);

std::string ReportText(const FileReport& file);
// A batch: each file's table, then the total.
std::string BatchReportText(const std::vector<FileReport>& files);
std::string ReportJson(const FileReport& file, const Settings& settings);
std::string BatchReportJson(const std::vector<FileReport>& files, const Settings& settings);

}  // namespace quilmo
