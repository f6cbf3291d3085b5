// The HTML Help viewer, reached through HtmlHelpA of hhctrl.ocx, which is
// loaded when help is first asked for. Without the viewer, or without the
// help file, nothing happens and nothing is reported.
#pragma once

#include <windows.h>

namespace quilmo {

constexpr UINT kHelpDisplayTopic = 0;  // HH_DISPLAY_TOPIC
constexpr UINT kHelpDisplayToc = 1;    // HH_DISPLAY_TOC

// HtmlHelpA(caller, file, command, 0); the result is not looked at.
void ShowHtmlHelp(HWND caller, const char* file, UINT command);

}  // namespace quilmo
