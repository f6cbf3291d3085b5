// What the module's C functions share across its files: the page's one
// Settings object, as the window program has one (the form's, with which
// every drop converts), and the text last handed back to the worker.
#pragma once

#include <string>

#include "settings/settings_vars.h"

namespace quilmo {

Settings& PageSettings();

// text kept as the answer of a C function: valid until the next one.
const char* HandBack(std::string text);

}  // namespace quilmo
