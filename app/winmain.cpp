// Entry point of quilmo.exe.
#include <windows.h>

#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return quilmo::RunProgram(instance);
}
