#include "messages/message_lines.h"

#include <utility>

namespace quilmo {
namespace {

// A box of the Windows program names its file in its Japanese; a line
// names it in front, and so says the rest in words of its own.
MsgId LineId(MsgId id) {
  static constexpr std::pair<MsgId, MsgId> kLineWords[] = {
      {MsgId::InputOpen, MsgId::LineInputOpen},     {MsgId::Overwrite, MsgId::LineOverwrite},
      {MsgId::OutputOpen, MsgId::LineOutputOpen},   {MsgId::Truncated, MsgId::LineTruncated},
      {MsgId::OutputWrite, MsgId::LineOutputWrite}, {MsgId::NotSmf, MsgId::LineNotSmf},
      {MsgId::PathTooLong, MsgId::LinePathTooLong},
      {MsgId::SettingsUnwritable, MsgId::LineSettingsUnwritable},
  };
  for (const auto& [box, line] : kLineWords) {
    if (box == id) return line;
  }
  return id;
}

}  // namespace

std::string Shown(const std::string& path) {
  return path == "-" ? std::string(Text(MsgId::StandardInput)) : path;
}

std::string What(const Message& m) {
  std::string what = Format(Text(LineId(m.id)), Shown(m.file).c_str());
  // The question of a box is one line here.
  for (char& c : what) {
    if (c == '\n') c = ' ';
  }
  if (m.count > 0 && m.id == MsgId::TooManyTracks) what += ": " + Say(MsgId::TrackCount, m.count);
  if (m.error != 0) what += ": " + SystemReason(m.error);
  return what;
}

std::string Line(const std::string& text) { return "quilmo: " + text; }

std::string Line(const std::string& file, const std::string& text) {
  return Line(Shown(file) + ": " + text);
}

std::string Line(const Message& m) { return m.file.empty() ? Line(What(m)) : Line(m.file, What(m)); }

}  // namespace quilmo
