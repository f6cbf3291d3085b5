// The main window of the Windows program (dialog 101 with menu 102), its
// file pickers and the About box (dialog 105).
#pragma once

#include <windows.h>

#include "engine/engine.h"
#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

inline constexpr const char kHelpFile[] = "QUILMO.chm";

// Everything the main window works on for the whole run. WinMain owns the
// one instance and hands it to the main window as its initialisation value.
struct AppState {
  Settings settings;
  char iniPath[kPathSize] = {};
  ConversionState conversion;
  UserPrompt* prompt = nullptr;  // message boxes without an owner
  // Written only by the pickers, read only by the execute command.
  char InputFilePath[kPathSize] = {};
  char OutputFilePath[kPathSize] = {};
};

// Dialog procedure of resource 101. Initialisation value: the AppState.
INT_PTR CALLBACK MainDialog(HWND window, UINT message, WPARAM wp, LPARAM lp);
// Dialog procedure of resource 105: every command ends it with IDOK.
INT_PTR CALLBACK AboutDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// The fields of an open or save request particular to each picker; path is
// a buffer of kPathSize bytes whose text is the initial file name.
OPENFILENAMEA InputFileRequest(HWND owner, char* path);
OPENFILENAMEA OutputFileRequest(HWND owner, char* path);
// The fields common to both pickers.
void CompleteFileRequest(OPENFILENAMEA& request);
// Completes the request and shows the open dialog (Flags exactly
// OFN_PATHMUSTEXIST) or the save dialog. Non-zero when a file was chosen.
BOOL PickFile(OPENFILENAMEA& request);
BOOL PickInputFile(HWND owner, char* path);
BOOL PickOutputFile(HWND owner, char* path);

// Converts the dropped files as one batch; the batch finishes the drop.
void ConvertDrop(AppState& app, HDROP drop);

// Start-up: a running instance is only brought forward; otherwise the
// settings are loaded and the main window runs. Always 0.
int RunProgram(HINSTANCE instance);

}  // namespace quilmo
