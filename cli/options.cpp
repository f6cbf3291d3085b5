#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "cli/language.h"
#include "cli/output.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/settings_place.h"
#include "settings/setting_rules.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Edits (insert, delete, change a letter) from a to b, letter case aside.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (FoldAscii(a[i - 1]) == FoldAscii(b[j - 1]) ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

template <typename F>
void ForEachRow(F f) {
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) f(*row);
  }
}

// The settings nearest to what was written: the same key in another
// section first, then the keys fewest edits away (a section's whole list
// when none is near).
std::string Nearest(const std::string& section, const std::string& key) {
  struct Candidate {
    size_t score;
    std::string name;
  };
  std::vector<Candidate> candidates;
  ForEachRow([&](const SettingRow& row) {
    size_t score = Distance(key, row.key) * 2 + (EqualNoCase(section, row.section) ? 0 : 1);
    candidates.push_back({score, std::string(row.section) + "." + row.key});
  });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  const size_t limit = 2 * std::max<size_t>(2, key.size() / 3) + 1;
  std::string out;
  int shown = 0;
  for (const Candidate& c : candidates) {
    if (c.score > limit || shown == 3) break;
    out += (shown++ ? ", " : "") + c.name;
  }
  if (!out.empty()) return out;
  // Nothing near: the keys of the section when it is one, else the sections.
  ForEachRow([&](const SettingRow& row) {
    if (EqualNoCase(section, row.section)) out += (out.empty() ? "" : ", ") + std::string(row.key);
  });
  return out.empty() ? "OutSet, ChgSet, VolSet, MainSet" : out;
}

// For a section that is none: the settings of that key in every section,
// else the sections nearest by spelling.
std::string NearestSection(const std::string& section, const std::string& key) {
  std::string out;
  ForEachRow([&](const SettingRow& row) {
    if (EqualNoCase(key, row.key))
      out += (out.empty() ? "" : ", ") + std::string(row.section) + "." + row.key;
  });
  if (!out.empty()) return out;
  size_t best = SIZE_MAX;
  for (const char* s : {"OutSet", "ChgSet", "VolSet", "MainSet"})
    best = std::min(best, Distance(section, s));
  for (const char* s : {"OutSet", "ChgSet", "VolSet", "MainSet"}) {
    if (Distance(section, s) == best) out += (out.empty() ? "" : ", ") + std::string(s);
  }
  return out;
}

bool SectionExists(const std::string& section) {
  bool found = false;
  ForEachRow([&](const SettingRow& row) { found = found || EqualNoCase(section, row.section); });
  return found;
}

bool Refuse(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

std::string Takes(const SettingRow& row) {
  const SettingInfo& info = DescribeSetting(row);
  switch (row.kind) {
    case SettingKind::Check:
      return "CHECKED | UNCHECKED";
    case SettingKind::Text:
      if (row.offset == offsetof(Settings, TopName)) {
        return Tr("empty, or 5 of A-Z a-z 0-9 _ - ending in a digit",
                  "空、または A-Z a-z 0-9 _ - の 5 文字で最後が数字");
      }
      return Tr("text of at most ", "最大 ") + std::to_string(info.max) +
             Tr(" bytes", " バイトの文字列");
    case SettingKind::Integer:
      if (info.min == INT32_MIN && info.max == INT32_MAX) {
        return Tr("a 32-bit number", "32 ビットの整数");
      }
      return std::to_string(info.min) + ".." + std::to_string(info.max) +
             (info.unit[0] != '\0' ? std::string(" ") + info.unit : std::string());
    case SettingKind::End:
      break;
  }
  return std::string();
}

bool ApplySet(Settings& settings, const std::string& set, std::string& error) {
  const size_t eq = set.find('=');
  if (eq == std::string::npos) {
    return Refuse(error, Tr("--set needs SECTION.KEY=VALUE, not ",
                            "--set には SECTION.KEY=VALUE を指定します: ") +
                             Quote(set));
  }
  // The section may go unsaid for a key that stands in one section only.
  const size_t dot = set.find('.');
  const bool sectioned = dot != std::string::npos && dot < eq;
  const std::string section = sectioned ? set.substr(0, dot) : std::string();
  const std::string key = sectioned ? set.substr(dot + 1, eq - dot - 1) : set.substr(0, eq);
  const std::string value = set.substr(eq + 1);
  const std::string name = sectioned ? section + "." + key : key;
  std::string rows;
  const SettingRow* row =
      sectioned ? FindSetting(section.c_str(), key.c_str()) : FindSettingByKey(key, rows);
  if (row == nullptr) {
    if (!sectioned && !rows.empty()) {
      return Refuse(error, key +
                               Tr(" stands in more than one section: give one of ",
                                  " は複数のセクションにあります。次のいずれかを指定します: ") +
                               rows);
    }
    if (sectioned && !SectionExists(section)) {
      return Refuse(error, Tr("no section ", "セクションがありません: ") + section +
                               Tr(" (did you mean ", " (候補: ") + NearestSection(section, key) +
                               ")");
    }
    return Refuse(error, Tr("no setting ", "設定がありません: ") + name +
                             Tr(" (did you mean ", " (候補: ") + Nearest(section, key) + ")");
  }
  const std::string full = std::string(row->section) + "." + row->key;
  const CheckedValue checked = CheckSettingValue(*row, value);
  switch (checked.fault) {
    case ValueFault::None:
      StoreSettingValue(settings, *row, checked);
      return true;
    case ValueFault::NotCheckBox:
      return Refuse(error, full +
                               Tr(" is a check box: CHECKED or UNCHECKED (1/0, yes/no, on/off, "
                                  "true/false), not ",
                                  " はチェックボックス: CHECKED か UNCHECKED (1/0, yes/no, "
                                  "on/off, true/false) を指定します: ") +
                               Quote(value));
    case ValueFault::NotNumber:
      return Refuse(error, full + Tr(" takes a number (", " には数値を指定します (") + Takes(*row) +
                               "): " + Quote(value));
    case ValueFault::OutOfRange:
      return Refuse(error,
                    full + Tr(" takes ", " の範囲は ") + Takes(*row) + Tr(", not ", ": ") + value);
    case ValueFault::TooLong:
      return Refuse(error, full + Tr(" holds at most 15 bytes; ", " は 15 バイトまで: ") +
                               Quote(checked.text) + Tr(" has ", " は ") +
                               std::to_string(checked.text.size()));
    case ValueFault::TopNameShape:
      return Refuse(error,
                    full + ": " + InRunLanguage(kMsgTopNameRule) + " " + Quote(checked.text));
  }
  return Refuse(error, Tr("no setting ", "設定がありません: ") + name);
}

bool ApplyChannels(Settings& settings, const std::string& list, std::string& error) {
  bool on[kChannelCount];
  if (!ReadChannelList(list, on)) {
    return Refuse(error, Tr("--channels takes channel numbers 1 to 16 and ranges, as 1,2,5-8: not ",
                            "--channels には 1 から 16 のチャンネル番号と範囲を 1,2,5-8 のように"
                            "指定します: ") +
                             Quote(list));
  }
  for (int n = 0; n < kChannelCount; ++n) settings.ChgSetCH[n] = on[n] ? 1 : 0;
  return true;
}

bool ParseOptions(int argc, char** argv, CliOptions& options, std::string& error) {
  // What follows "--" is operands only; CLI11 would hand them to the top
  // level, so they are kept out of its way.
  std::vector<std::string> args;
  std::vector<std::string> after;
  bool rest = false;
  for (int i = 1; i < argc; ++i) {
    if (!rest && std::strcmp(argv[i], "--") == 0) {
      rest = true;
    } else {
      (rest ? after : args).push_back(argv[i]);
    }
  }
  static const char* const kCommands[] = {"convert", "batch", "settings", "dump", "roll", "help"};
  if (!args.empty() && args[0][0] != '-') {
    bool known = false;
    for (const char* c : kCommands) known = known || args[0] == c;
    if (!known) {
      error = Tr("unknown command ", "不明なコマンド: ") + args[0];
      return false;
    }
  }

  CLI::App app("quilmo");
  app.set_help_flag();
  app.add_flag("-h,--help", options.help);
  app.add_flag("-V,--version", options.version);
  bool yes = false;
  bool no = false;
  auto common = [&](CLI::App* c) {
    c->set_help_flag();
    c->add_flag("-h,--help", options.help);
    c->add_option("operands", options.operands);
  };
  auto answers = [&](CLI::App* c) {
    c->add_flag("-y,--yes", yes);
    c->add_flag("-n,--no", no);
  };
  auto settings = [&](CLI::App* c) {
    c->add_option("--set", options.sets);
    c->add_option("--channels", options.channels);
    c->add_option("--ini", options.iniPath);
  };
  CLI::App* convert = app.add_subcommand("convert");
  common(convert);
  answers(convert);
  settings(convert);
  CLI::App* batch = app.add_subcommand("batch");
  common(batch);
  answers(batch);
  settings(batch);
  batch->add_option("-j,--jobs", options.jobs);
  CLI::App* settingsCommand = app.add_subcommand("settings");
  common(settingsCommand);
  settings(settingsCommand);
  settingsCommand->add_flag("--describe", options.describe);
  settingsCommand->add_flag("--path", options.path);
  CLI::App* dump = app.add_subcommand("dump");
  common(dump);
  dump->add_flag("--csv", options.csv);
  dump->add_flag("--json", options.json);
  // --report alone is the table; its value (text or json) is taken only
  // when attached with "=", so that an operand after it stays an operand.
  // Their values are checked by the report's own reader, as NAME=VALUE.
  std::vector<std::pair<std::string, std::string>> reportArgs;
  auto reportOption = [&](CLI::App* c, const char* name) {
    c->add_option_function<std::string>(
        name, [&reportArgs, name](const std::string& v) { reportArgs.emplace_back(name, v); });
  };
  for (CLI::App* c : {convert, batch}) {
    reportOption(c, "--report");
    reportOption(c, "--report-json");
  }
  CLI::App* roll = app.add_subcommand("roll");
  common(roll);
  answers(roll);
  settings(roll);
  for (const char* name : {"--from", "--to", "--png"}) reportOption(roll, name);
  CLI::App* help = app.add_subcommand("help");
  common(help);
  app.require_subcommand(0, 1);

  for (std::string& a : args) {
    if (a == "--report") a = "--report=text";  // alone: the table
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    size_t colon = what.find(": ");
    std::string subject = colon == std::string::npos ? what : what.substr(0, colon);
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      error = Tr("unknown option or argument ", "不明なオプションか引数: ") +
              (colon == std::string::npos ? what : what.substr(colon + 2));
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
      error = subject + Tr(" needs a value", " には値が必要です");
    } else if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
      error = Tr("--jobs takes a number", "--jobs には数値を指定します");
    } else {
      error = what;
    }
    return false;
  }
  for (CLI::App* c : app.get_subcommands()) options.command = c->get_name();
  options.operands.insert(options.operands.end(), after.begin(), after.end());
  if (yes && no) {
    error = Tr("--yes and --no exclude each other", "--yes と --no は同時に指定できません");
    return false;
  }
  if (options.jobs < 1 || options.jobs > 256) {
    error = Tr("--jobs takes 1 to 256", "--jobs は 1 から 256");
    return false;
  }
  if (options.jobs > 1 && !yes && !no) {
    error = Tr("--jobs needs --yes or --no: no question can be asked while files convert at once",
               "--jobs には --yes か --no が必要です (同時変換中は質問できません)");
    return false;
  }
  if (options.csv && options.json) {
    error = Tr("--csv and --json exclude each other", "--csv と --json は同時に指定できません");
    return false;
  }
  for (const auto& [name, value] : reportArgs) {
    if (!ApplyReportOption(name, value, options.report, error)) return false;
  }
  options.answer = yes ? Answer::Yes : no ? Answer::No : Answer::Ask;
  return true;
}

void SayWaitingForLock() {
  static bool said = false;
  if (said) return;
  said = true;
  PrintErr(Tr("quilmo: waiting for the settings file lock held by another quilmo\n",
              "quilmo: 別の quilmo が設定ファイルをロックしているため待っています\n"));
}

static_assert(kLongestSettingsPath == kPathSize - 1, "one longest settings path");

bool FindSettingsFile(const CliOptions& options, SettingsPlace& place, std::string& error) {
  // The settings file's path, never cut to fit: a path longer than the
  // program's 259 bytes would name another file.
  const std::string longest = std::to_string(kPathSize - 1);
  if (!options.iniPath.empty()) {
    place.path = options.iniPath;
    place.source = SettingsSource::Option;
    if (place.path.size() >= static_cast<size_t>(kPathSize) ||
        place.path.find('\0') != std::string::npos) {
      error = "--ini: the path is longer than " + longest + " bytes";
      return false;
    }
    return true;
  }
  switch (DefaultSettingsPlace(place)) {
    case PlaceFault::None:
      return true;
    case PlaceFault::TooLong:
      error =
          place.source == SettingsSource::CurrentDirectory
              ? "the current directory is too long for quilmo.ini (more than " + longest + " bytes)"
              : place.path + ": the settings path is longer than " + longest + " bytes";
      return false;
    case PlaceFault::NoHome:
      error = Tr("no settings file: HOME is not set (give --ini PATH or set QUILMO_INI)",
                 "設定ファイルがありません: HOME が設定されていません (--ini PATH か QUILMO_INI "
                 "を指定してください)");
      return false;
  }
  return false;
}

bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error, ProfileLock* lock) {
  SettingsPlace place;
  if (!FindSettingsFile(options, place, error)) return false;
  iniPath = place.path;
  if (place.source == SettingsSource::Option || place.source == SettingsSource::Environment) {
    struct stat info;
    if (::stat(iniPath.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = Tr("cannot read the settings file ", "設定ファイルが読めません: ") + iniPath;
        return false;
      }
      PrintErr(std::string("quilmo: ") + iniPath +
               Tr(": not found: defaults used\n", ": ありません: 初期設定を使います\n"));
    } else if (S_ISDIR(info.st_mode)) {
      error = iniPath + Tr(" is a directory, not a settings file",
                           " はディレクトリです (設定ファイルではありません)");
      return false;
    }
  }
  if (lock != nullptr) {
    // A run that saves into the folder of the user's settings makes it.
    MakeSettingsFolder(place);
    if (!lock->Lock(iniPath.c_str(), SayWaitingForLock)) {
      error = iniPath +
              Tr(": cannot lock the settings file: ", ": 設定ファイルをロックできません: ") +
              lock->Reason();
      return false;
    }
  }
  // A value edited by hand that a --set would refuse is read as the
  // Windows program reads it, and said once.
  OddValueNote odd = [&](const SettingRow& row, const char* text) {
    if (options.quiet) return;
    const std::string name = std::string(row.section) + "." + row.key + "=" + text;
    const std::string used = FormatSettingValue(settings, row);
    std::string why;
    switch (StoredValueFault(row, text)) {
      case ValueFault::NotCheckBox:
        why = Tr(" is neither CHECKED nor UNCHECKED", " は CHECKED でも UNCHECKED でもありません");
        break;
      case ValueFault::NotNumber:
        why = Tr(" is not a number (", " は数値ではありません (") + Takes(row) + ")";
        break;
      default:
        why = Tr(" is outside ", " は範囲外です: ") + Takes(row);
        break;
    }
    PrintErr("quilmo: " + iniPath + ": " + name + why + Tr(": read as ", ": 読み取った値 ") + used +
             "\n");
  };
  ProfileState state = InitSettingsFrom(settings, iniPath.c_str(), odd);
  if (state == ProfileState::Utf16) {
    WriteConsoleLine(
        ("quilmo: " + iniPath + " is UTF-16 text, which is not read here: the defaults are used")
            .c_str());
  } else if (state == ProfileState::Unreadable) {
    WriteConsoleLine(("quilmo: " + iniPath + " cannot be read: the defaults are used").c_str());
  }
  // --channels first, so that a --set of a channel's check box may follow it.
  for (const std::string& list : options.channels) {
    if (!ApplyChannels(settings, list, error)) return false;
  }
  for (const std::string& set : options.sets) {
    if (!ApplySet(settings, set, error)) return false;
  }
  return true;
}

ConsolePrompt::ConsolePrompt(Answer answer)
    : answer_(answer), emit_([](const std::string& line) { PrintErr(line + "\n"); }) {}

void ConsolePrompt::ShowMessage(const char* text) { emit_(InRunLanguage(text)); }

bool ConsolePrompt::AskYesNo(const char* text) {
  // One line: the question's line break becomes a blank.
  std::string line = InRunLanguage(text);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  if (answer_ != Answer::Ask) {
    emit_(line + (answer_ == Answer::Yes ? " y" : " n"));
    return answer_ == Answer::Yes;
  }
  if (!StdinIsTerminal()) {
    // Nobody to ask: nothing is ever overwritten by accident.
    emit_(line + " n");
    return false;
  }
  PrintErr(line + " [y/N] ");
  std::string reply;
  if (!std::getline(std::cin, reply)) return false;
  return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
}

}  // namespace quilmo
