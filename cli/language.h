// The language of a run of the command line. On POSIX it is Japanese when
// the locale is (LC_ALL, else LC_MESSAGES, else LANG begins with "ja") and
// English otherwise; every text of the run, the job's messages included,
// is then in that one language. quilmo-cli.exe speaks the Japanese of the
// Windows program.
#pragma once

#include <string>

namespace quilmo {

bool RunInJapanese();

// The text for this run's language. Both are in the program's code page
// (UTF-8 on POSIX, code page 932 on Windows).
inline const char* Tr(const char* en, const char* ja) { return RunInJapanese() ? ja : en; }

// A message of the job, the batch or the settings dialogs' rules, as the
// job passes it (its path already in place of "%s"), in this run's
// language. A text that is none of them is passed on as it is.
std::string InRunLanguage(const char* message);

}  // namespace quilmo
