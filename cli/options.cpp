#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/console.h"
#include "settings/settings_table.h"

namespace quilmo {

bool ParseOptions(int argc, char** argv, CliOptions& options, std::string& error) {
  bool yes = false;
  bool no = false;
  bool onlyOperands = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name, std::string& out) {
      size_t n = std::strlen(name);
      if (arg.size() > n && arg.compare(0, n, name) == 0 && arg[n] == '=') {
        out = arg.substr(n + 1);
        return true;
      }
      if (arg != name) return false;
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return true;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
      if (options.command.empty()) {
        options.command = arg;
      } else {
        options.operands.push_back(arg);
      }
    } else if (arg == "--") {
      onlyOperands = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--yes" || arg == "-y") {
      yes = true;
    } else if (arg == "--no" || arg == "-n") {
      no = true;
    } else if (value("--set", v)) {
      options.sets.push_back(v);
    } else if (value("--ini", v)) {
      options.iniPath = v;
    } else if (ParseReportOption(argc, argv, i, options.report, error)) {
    } else {
      error = "unknown option " + arg;
    }
    if (!error.empty()) return false;
  }
  if (yes && no) {
    error = "--yes and --no exclude each other";
    return false;
  }
  options.answer = yes ? Answer::Yes : no ? Answer::No : Answer::Ask;
  return true;
}

bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error) {
  char path[kPathSize] = {};
  if (options.iniPath.empty()) {
    InitSettings(settings, path);
  } else {
    std::snprintf(path, sizeof path, "%s", options.iniPath.c_str());
    InitSettingsFrom(settings, path);
  }
  iniPath = path;
  for (const std::string& set : options.sets) {
    size_t dot = set.find('.');
    size_t eq = set.find('=');
    if (dot == std::string::npos || eq == std::string::npos || dot > eq) {
      error = "--set needs SECTION.KEY=VALUE, not " + set;
      return false;
    }
    std::string section = set.substr(0, dot);
    std::string key = set.substr(dot + 1, eq - dot - 1);
    if (!SetSettingFromText(settings, section.c_str(), key.c_str(), set.c_str() + eq + 1)) {
      error = "no setting " + section + "." + key;
      return false;
    }
  }
  return true;
}

void ConsolePrompt::ShowMessage(const char* text) { WriteConsoleLine(text); }

bool ConsolePrompt::AskYesNo(const char* text) {
  // One line: the question's line break becomes a blank.
  std::string line(text);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  if (answer_ != Answer::Ask) {
    WriteConsoleLine((line + (answer_ == Answer::Yes ? " y" : " n")).c_str());
    return answer_ == Answer::Yes;
  }
  if (!StdinIsTerminal()) {
    // Nobody to ask: nothing is ever overwritten by accident.
    WriteConsoleLine((line + " n").c_str());
    return false;
  }
  WriteConsoleText((line + " [y/N] ").c_str());
  std::string reply;
  if (!std::getline(std::cin, reply)) return false;
  return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
}

}  // namespace quilmo
