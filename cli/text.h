// Formatted text for the command line's listings, tables and pictures.
#pragma once

#include <string>

namespace quilmo {

// printf into a string of whatever length the text takes.
std::string Format(const char* format, ...);

}  // namespace quilmo
