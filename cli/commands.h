// The quilmo commands. Each returns the process exit status.
#pragma once

#include <string>

#include "cli/options.h"

namespace quilmo {

int RunConvertCommand(const CliOptions& options);
int RunBatchCommand(const CliOptions& options);
int RunSettingsCommand(const CliOptions& options);
int RunDumpCommand(const CliOptions& options);
int RunRollCommand(const CliOptions& options);

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "quilmo: " + text on stderr, and kExitUsage.
int UsageError(const std::string& text);

}  // namespace quilmo
