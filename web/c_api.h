// The module's C functions, declared from their one list (web/c_api.def).
#pragma once

#include <emscripten.h>

#define QUILMO_API(name, result, arguments) EMSCRIPTEN_KEEPALIVE result name arguments;
extern "C" {
#include "web/c_api.def"
}
#undef QUILMO_API
