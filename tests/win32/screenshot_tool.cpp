// quilmo_shots: starts quilmo.exe, opens its windows one after another the
// way a user would (main window, conversion settings, volume settings,
// output settings, About box) and saves each as a BMP file in the folder
// given. scripts/screenshots.sh turns them into PNG files.
//
//   quilmo_shots QUILMO_EXE OUT_DIR
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/resource.h"
#include "settings/settings_rc.h"
#include "tests/win32/dialog_driver.h"

namespace {

// Starts the program given on the command line, walks through its windows by posting commands to
// them, and writes a bitmap of each one. The main function runs the steps in order: WaitFor polls
// until a window with the wanted caption exists, Save copies it from the screen, Press opens the
// next and CloseAndWait dismisses it. A failed picture does not stop the walk; it only turns the
// exit code to 1.
constexpr DWORD kWaitMs = 15000;

// Polls every 50 ms, so 15000 ms allows 300 tries. The About box has the main window's caption, so
// that call passes the main window as the exception.
HWND WaitFor(DWORD process, const char* caption, HWND except = nullptr) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    if (HWND found = quilmo::test::FindProcessDialog(process, caption, except)) {
      Sleep(400);  // let it paint
      return found;
    }
    Sleep(50);
  }
  std::fprintf(stderr, "quilmo_shots: no window \"%s\"\n", caption);
  return nullptr;
}

// The window as the screen shows it, frame included, as a 24-bit BMP.
bool Save(HWND window, const std::string& path) {
  if (window == nullptr) return false;
  // The pixels come from the screen, so the window must be in front and freshly painted, or
  // whatever covers it gets copied.
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A positive height stores the rows bottom-up, the order a BMP file uses, so the bits are
  // written unchanged.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch calls; the copy must be complete before the bits are read directly.
  GdiFlush();
  // Rows are padded to four bytes: 101 pixels take 303 bytes, so the stride is 304.
  DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
  DWORD size = stride * static_cast<DWORD>(h);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + size;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&file, sizeof file, 1, f) == 1 &&
         std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, size, 1, f) == 1;
    // Closing comes first in the condition, so it happens even after a failed write.
    ok = std::fclose(f) == 0 && ok;
  }
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::printf("%s %dx%d at %ld,%ld\n", path.c_str(), w, h, r.left, r.top);
  return ok;
}

void Press(HWND window, int control) {
  // Posted, not sent: a send would not return until the dialog it opens had closed.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, control)));
}

void CloseAndWait(HWND window) {
  PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  for (int i = 0; i < 200 && IsWindow(window); ++i) Sleep(20);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quilmo_shots QUILMO_EXE OUT_DIR\n");
    return 2;
  }
  std::string out = std::string(argv[2]) + "\\";
  std::string command = std::string("\"") + argv[1] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION p = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &p)) {
    std::fprintf(stderr, "quilmo_shots: cannot start %s\n", argv[1]);
    return 1;
  }
  WaitForInputIdle(p.hProcess, kWaitMs);
  DWORD id = p.dwProcessId;
  bool ok = true;

  HWND main = WaitFor(id, "QUILMO");
  // Save stands left of the &&, so it runs even after an earlier failure.
  ok = Save(main, out + "main_101.bmp") && ok;

  Press(main, IDC_CONVERSION_SETTINGS);
  HWND conversion = WaitFor(id, "変換設定");
  ok = Save(conversion, out + "conversion_103.bmp") && ok;
  Press(conversion, IDC_VOLUME_SETTINGS);
  HWND volume = WaitFor(id, "音量設定");
  ok = Save(volume, out + "volume_107.bmp") && ok;
  CloseAndWait(volume);
  CloseAndWait(conversion);

  Press(main, IDC_OUTPUT_SETTINGS);
  HWND output = WaitFor(id, "出力設定");
  ok = Save(output, out + "output_104.bmp") && ok;
  CloseAndWait(output);

  PostMessageA(main, WM_COMMAND, IDM_ABOUT, 0);
  HWND about = WaitFor(id, "QUILMO", main);
  ok = Save(about, out + "about_105.bmp") && ok;
  CloseAndWait(about);

  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (WaitForSingleObject(p.hProcess, kWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(p.hProcess, 1);
    ok = false;
  }
  CloseHandle(p.hThread);
  CloseHandle(p.hProcess);
  return ok ? 0 : 1;
}
