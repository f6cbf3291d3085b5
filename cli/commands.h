// The quilmo commands. Each returns the process exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Standard input or a file, whole; false with the reason.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The warning lines for an input whose header the converter reads in its
// own way (format 2, an SMPTE division); empty for any other.
std::vector<std::string> HeaderWarnings(const uint8_t* bytes, size_t size);

}  // namespace quilmo
