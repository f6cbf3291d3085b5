#include "platform/win32/html_help.h"

namespace quilmo {
namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

// Loaded once and kept for the rest of the run, as the viewer's windows
// live in that module.
HtmlHelpFunction LoadHtmlHelp() {
  static HtmlHelpFunction function = [] {
    HMODULE module = LoadLibraryA("hhctrl.ocx");
    if (module == nullptr) return HtmlHelpFunction{};
    return reinterpret_cast<HtmlHelpFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpA")));
  }();
  return function;
}

}  // namespace

void ShowHtmlHelp(HWND caller, const char* file, UINT command) {
  HtmlHelpFunction htmlHelp = LoadHtmlHelp();
  if (htmlHelp != nullptr) htmlHelp(caller, file, command, 0);
}

}  // namespace quilmo
