// The job's and the batch's messages in English, for a run that is not in
// Japanese. The engine keeps its texts as the Windows program shows them;
// the command line finds the text it was handed among them (a message with
// a path is matched by what stands before and after its "%s") and gives the
// English of the same shape.
#include <cstring>
#include <string>

#include "batch/batch_messages.h"
#include "cli/language.h"
#include "engine/messages.h"
#include "settings/settings_messages.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

struct Translation {
  const char* japanese;  // the constant the job shows
  const char* english;
};

const Translation kTranslations[] = {
    {kMsgSameName, "input and output are the same file: not converted"},
    {kMsgInputOpen, "cannot open the input file \"%s\""},
    {kMsgOverwrite, "the output file \"%s\" exists already.\nReplace it?"},
    {kMsgOutputOpen, "cannot create the output file \"%s\""},
    {kMsgTooManyTracks, "more than 64 tracks: not converted"},
    {kMsgTruncated, "the input file \"%s\" is cut off: what could be read was converted"},
    {kMsgOutputWrite, "cannot write the output file \"%s\""},
    {kMsgDirectoryFailed, "cannot create the output directory"},
    {kMsgPathTooLong, "the file name \"%s\" is too long: left out"},
    {kMsgNoMemory, "out of memory"},
    {kMsgNotSmf, "the input file \"%s\" is not a Standard MIDI File"},
    {kMsgSettingsUnwritable, "cannot write the settings file \"%s\": the settings were not saved"},
    {kMsgTopNameRule,
     "five characters of letters, digits, \"_\" and \"-\", the last a digit (or empty)"},
};

// When text is format with some path in place of its one "%s", that path.
bool Matches(const char* format, const std::string& text, std::string& path) {
  const char* hole = std::strstr(format, "%s");
  if (hole == nullptr) return text == format;
  const std::string before(format, hole);
  const std::string after(hole + 2);
  if (text.size() < before.size() + after.size()) return false;
  if (text.compare(0, before.size(), before) != 0) return false;
  if (text.compare(text.size() - after.size(), after.size(), after) != 0) return false;
  path = text.substr(before.size(), text.size() - before.size() - after.size());
  return true;
}

}  // namespace

std::string InRunLanguage(const char* message) {
  if (RunInJapanese()) return message;
  const std::string text(message);
  std::string path;
  for (const Translation& t : kTranslations) {
    if (!Matches(t.japanese, text, path)) continue;
    std::string out(t.english);
    size_t hole = out.find("%s");
    if (hole != std::string::npos) out.replace(hole, 2, path);
    return out;
  }
  return text;
}

}  // namespace quilmo
