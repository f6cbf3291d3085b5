// quilmo settings: every setting of this run (defaults, the settings file,
// the forced values, --set) in the settings file's own syntax, as a save
// into a fresh file would lay it out: sections in the order they first
// occur in the tables, each with its keys in table order.
//
// quilmo settings --describe: every setting with its dialog label, the
// value a run starts with, what it takes and what it does, from the
// tables and their descriptions.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/say.h"
#include "cli/output.h"
#include "platform/files.h"
#include "platform/settings_place.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

std::vector<std::string> Sections() {
  std::vector<std::string> sections;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      bool known = false;
      for (const std::string& s : sections) known = known || s == row->section;
      if (!known && row->section[0] != '\0') sections.push_back(row->section);
    }
  }
  return sections;
}

int Describe(const Settings& start) {
  for (const std::string& section : Sections()) {
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section != row->section) continue;
        const SettingInfo& info = DescribeSetting(*row);
        std::string label = (RunLanguage() == Language::Japanese) ? ForChannel(info.labelJa, row->key)
                                            : ForChannel(info.labelEn, row->key);
        if (!(RunLanguage() == Language::Japanese) && info.labelJa[0] != '\0') {
          label += " (" + ForChannel(info.labelJa, row->key) + ")";
        }
        if (info.labelJa[0] == '\0') label += Text(MsgId::DescribeNoDialog);
        std::string value = FormatSettingValue(start, *row);
        PrintOut(std::string(row->section) + "." + row->key + "  " + label + "\n");
        PrintOut(Say(MsgId::DescribeDefault,
                     value.empty() ? Text(MsgId::DescribeEmpty) : value.c_str(),
                     Takes(*row).c_str()) +
                 "\n");
        PrintOut("    " + ForChannel((RunLanguage() == Language::Japanese) ? info.whatJa : info.whatEn, row->key) + "\n");
      }
    }
  }
  return kExitOk;
}

// quilmo settings --path: the settings file on the first line, why that one
// on the second.
int ShowPath(const CliOptions& options) {
  SettingsPlace place;
  std::string error;
  if (!FindSettingsFile(options, place, error)) return UsageError(error);
  std::string why;
  switch (place.source) {
    case SettingsSource::Option:
      why = Say(MsgId::PathByOption);
      break;
    case SettingsSource::Environment:
      why = Say(MsgId::PathByEnvironment);
      break;
    case SettingsSource::CurrentDirectory:
      why = Say(MsgId::PathInCurrentDirectory);
      break;
    case SettingsSource::ConfigHome:
      why = Say(MsgId::PathConfigHome);
      break;
    case SettingsSource::ConfigHomeDefault:
      why = Say(MsgId::PathConfigDefault);
      break;
  }
  if (!PathExists(place.path.c_str())) {
    why = Say(MsgId::PathNotYet, why.c_str());
  }
  PrintOut(place.path + "\n" + why + "\n");
  return kExitOk;
}


void Declare(CLI::App& app, CliOptions& options) {
  app.add_flag("--describe", options.describe,
               Bilingual{"every setting with its dialog label, default, range, unit and what it "
                         "does",
                         "各設定のダイアログの表示名、初期値、範囲、単位、働き"}
                   .Get());
  app.add_flag("--path", options.path,
               Bilingual{"which settings file this run reads and saves, and why that one",
                         "この実行が読み書きする設定ファイルとその理由"}
                   .Get());
  AddSettingsOptions(app, options);
}

int Run(const CliOptions& options) {
  if (!options.operands.empty()) {
    return UsageError(Say(MsgId::UnexpectedArgument, options.operands[0].c_str()));
  }
  if (options.path) return ShowPath(options);
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  if (options.describe) {
    // What a run without a settings file starts with.
    Settings start;
    SetDefaults(start);
    ForceStartupValues(start);
    return Describe(start);
  }
  for (const std::string& section : Sections()) {
    PrintOut("[" + section + "]\n");
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section != row->section) continue;
        PrintOut(std::string(row->key) + "=" + FormatSettingValue(settings, *row) + "\n");
      }
    }
  }
  return kExitOk;
}

}  // namespace

const CommandSpec kSettingsCommand = {
    "settings",
    {"", ""},
    {"print every setting as the settings file holds it", "すべての設定を設定ファイルの書式で表示"},
    {"Prints every setting of this run in the settings file's own syntax.",
     "この実行のすべての設定を設定ファイルの書式で表示します。"},
    Declare,
    Run,
};

}  // namespace quilmo
