// The dialog templates as linked into the program: their frames, the rules
// their controls follow, and that every row of a settings table finds a
// control of its kind in its dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/resource.h"
#include "settings/settings_dialogs_win32.h"
#include "settings/settings_rc.h"
#include "settings/settings_table.h"

namespace quilmo::test {
namespace {

// Decodes the dialog templates in the test program's own resources and compares them with the
// expected layout, styles, numbers and texts. Load locates a template and walks it with Reader, a
// cursor that moves on with each read, so the fields must be read in exactly their stored order.
// The result is a Template whose items keep the template's order, which several tests depend on;
// Find looks one up by control number. The menu, title string, icon and version tests go through
// Windows resource calls instead, and one test matches the settings tables against the parsed
// controls.
struct Item {
  DWORD style;
  short x, y, cx, cy;
  int id;
  std::wstring cls;  // atoms as the class names they stand for
  std::wstring text;
};

// The menu is a resource number, or -1 if the template gives none by number. The point size and
// font stay zero and empty unless the style includes DS_SETFONT.
struct Template {
  DWORD style;
  short x, y, cx, cy;
  int menu;
  std::wstring caption;
  int pointSize;
  std::wstring font;
  std::vector<Item> items;
};

// A DLGTEMPLATE as windres writes a DIALOG statement.
class Reader {
 public:
  // The start is kept because alignment is measured from it. Nothing checks for the end of the
  // data, so the reads rely on a well-formed template.
  explicit Reader(const BYTE* p) : start_(p), p_(p) {}
  WORD Word() {
    WORD w;
    // Copying avoids a misaligned read, since a 32-bit field may be read at any position the
    // cursor has reached.
    std::memcpy(&w, p_, 2);
    p_ += 2;
    return w;
  }
  DWORD Dword() {
    DWORD d;
    std::memcpy(&d, p_, 4);
    p_ += 4;
    return d;
  }
  short Short() { return static_cast<short>(Word()); }
  std::wstring String() {
    std::wstring s;
    // The closing null is consumed as well, leaving the cursor on the field that follows.
    for (WORD c = Word(); c != 0; c = Word()) s += static_cast<wchar_t>(c);
    return s;
  }
  // A name or an ordinal (0xFFFF, then the number).
  std::wstring NameOrOrdinal(int* ordinal) {
    WORD first;
    // Looks at the word without moving on: if it is not the marker, it is already the string's
    // first character and String has to read it. An absent entry is a single null word, which
    // yields an empty string and the ordinal -1.
    std::memcpy(&first, p_, 2);
    if (first == 0xFFFF) {
      Word();
      *ordinal = Word();
      return L"";
    }
    *ordinal = -1;
    return String();
  }
  // Moves to the next multiple of four from the template's start: offset 30 becomes 32, and 32
  // stays.
  void AlignDword() {
    while ((p_ - start_) % 4 != 0) ++p_;
  }
  void Skip(size_t n) { p_ += n; }

 private:
  const BYTE* start_;
  const BYTE* p_;
};

// Covers the predefined classes these dialogs are checked for. Any other atom becomes "?", which
// matches no expected class name.
std::wstring AtomClass(int atom) {
  switch (atom) {
    case 0x80:
      return L"BUTTON";
    case 0x81:
      return L"EDIT";
    case 0x82:
      return L"STATIC";
    case 0x85:
      return L"COMBOBOX";
  }
  return L"?";
}

// Changes only a to z, which is enough for class names such as msctls_updown32.
std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return s;
}

// A missing resource is recorded as a test failure and gives an empty template, so the caller
// carries on with zeros and no items.
Template Load(int resource) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(resource), RT_DIALOG);
  EXPECT_NE(found, nullptr) << resource;
  Template t{};
  if (found == nullptr) return t;
  // The pointer leads into the loaded module's own resource data, so there is nothing to free.
  Reader r(static_cast<const BYTE*>(LockResource(LoadResource(module, found))));
  t.style = r.Dword();
  r.Dword();  // extended style
  WORD count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  int ordinal = 0;
  r.NameOrOrdinal(&ordinal);
  // Saved at once, because the next call reuses the same variable for the window class.
  t.menu = ordinal;
  r.NameOrOrdinal(&ordinal);  // class
  t.caption = r.String();
  // The font fields are stored only when this flag is set; reading them regardless would consume
  // the start of the first control.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Word();
    t.font = r.String();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each control starts on a four-byte boundary, but the strings before it can end on any word,
    // so the padding has to be skipped.
    r.AlignDword();
    Item item{};
    item.style = r.Dword();
    r.Dword();
    item.x = r.Short();
    item.y = r.Short();
    item.cx = r.Short();
    item.cy = r.Short();
    // The cast turns a stored 0xFFFF, the usual number of a static text, into -1.
    item.id = static_cast<short>(r.Word());
    std::wstring cls = r.NameOrOrdinal(&ordinal);
    // Class names are not case-sensitive, and windres writes them in capitals.
    item.cls = ordinal >= 0 ? AtomClass(ordinal) : Upper(cls);
    item.text = r.NameOrOrdinal(&ordinal);
    r.Skip(r.Word());  // creation data
    t.items.push_back(item);
  }
  return t;
}

// Returns the first match or null. The pointer leads into the template passed in, so callers keep
// that in a variable for as long as they use the result.
const Item* Find(const Template& t, int id) {
  for (const Item& item : t.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Templates hold UTF-16; wide literals are UTF-16 too, whatever the code
// page of the narrow ones.
const wchar_t* const kFont = L"ＭＳ Ｐゴシック";

TEST(Templates, FramesCaptionsAndFont) {
  const DWORD dialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  struct Case {
    int resource;
    std::wstring caption;
    short cx, cy;
    DWORD style;
    int menu;
  } cases[] = {
      {IDD_MAIN, L"QUILMO", 83, 161, dialog | WS_MINIMIZEBOX, IDM_MAIN},
      {IDD_CONVERSION, L"変換設定", 183, 293, dialog, -1},
      {IDD_OUTPUT, L"出力設定", 187, 147, dialog, -1},
      {IDD_ABOUT, L"QUILMO", 187, 93, dialog, -1},
      {IDD_VOLUME, L"音量設定", 185, 247, dialog, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    Template t = Load(c.resource);
    EXPECT_EQ(t.caption, c.caption);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, c.cx);
    EXPECT_EQ(t.cy, c.cy);
    // The font and visibility flags are masked out and everything else must match exactly, so an
    // extra style bit fails as surely as a missing one.
    EXPECT_EQ(t.style & ~(DS_SETFONT | WS_VISIBLE), c.style);
    EXPECT_EQ(t.style & DS_CENTER, 0u);
    EXPECT_EQ(t.menu, c.menu);
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.font, kFont);
  }
}

// The caption is stored twice, as a string resource and in the template, and the two have to stay
// the same.
TEST(Templates, StringOneIsTheMainWindowsCaption) {
  char title[64] = {};
  LoadStringA(GetModuleHandleA(nullptr), IDS_TITLE, title, sizeof title);
  EXPECT_STREQ(title, "QUILMO");
  EXPECT_EQ(Load(IDD_MAIN).caption, L"QUILMO");
}

// Handles no message, so the window made from the template shows the template's own texts, without
// the program's code changing them.
INT_PTR CALLBACK Inert(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Top to bottom: input, output, output settings, conversion settings,
// execute, exit; template (tab) order as listed; none is a default button.
TEST(Templates, MainWindowButtons) {
  // Listed in template order, which sets the tab order, not by height. Sorted by y, the buttons
  // stand 23 units apart: 16, 39, 62, 85, 108 and 131.
  struct Row {
    int id;
    const char* text;
    short y;
  } rows[] = {{IDC_EXECUTE, "実行", 108},
              {IDC_EXIT, "終了", 131},
              {IDC_INPUT_FILE, "入力ファイル", 16},
              {IDC_OUTPUT_SETTINGS, "出力設定", 62},
              {IDC_CONVERSION_SETTINGS, "変換設定", 85},
              {IDC_OUTPUT_FILE, "出力ファイル", 39}};
  Template t = Load(IDD_MAIN);
  // ASSERT, because the loop below indexes six items.
  ASSERT_EQ(t.items.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].id);
    const Item& item = t.items[i];
    EXPECT_EQ(item.id, rows[i].id);
    EXPECT_EQ(item.cls, L"BUTTON");
    EXPECT_EQ(item.x, 15);
    EXPECT_EQ(item.y, rows[i].y);
    EXPECT_EQ(item.cx, 50);
    EXPECT_EQ(item.cy, 14);
    // The low four bits select the kind of button; the other bits are independent flags.
    EXPECT_EQ(item.style & 0xF, static_cast<DWORD>(BS_PUSHBUTTON));
    EXPECT_NE(item.style & WS_TABSTOP, 0u);
  }
  // The captions pass through the code page of the program's literals.
  HWND w =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, Inert, 0);
  for (const Row& row : rows) {
    char text[32];
    GetDlgItemTextA(w, row.id, text, sizeof text);
    EXPECT_STREQ(text, row.text);
  }
  DestroyWindow(w);
}

TEST(Templates, MainMenu) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_MAIN));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  struct Row {
    int popup;
    int position;
    UINT id;
    const char* text;
  } rows[] = {{0, 0, IDM_INPUT_FILE, "入力ファイル"},
              {0, 1, IDM_OUTPUT_FILE, "出力ファイル"},
              {0, 2, IDM_EXIT, "終了"},
              {1, 0, IDM_HELP, "ヘルプ"},
              {1, 1, IDM_ABOUT, "About"}};
  char text[32];
  GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "ファイル");
  GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "ヘルプ");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    HMENU popup = GetSubMenu(menu, row.popup);
    EXPECT_EQ(GetMenuItemID(popup, row.position), row.id);
    GetMenuStringA(popup, static_cast<UINT>(row.position), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, row.text);
  }
  // The rows check only the positions they name, so the totals are needed to notice an added
  // entry.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 3);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 1)), 2);
  // The menu was loaded without a window to own it, so it must be destroyed here; its popups go
  // with it.
  DestroyMenu(menu);
}

TEST(Templates, AboutBox) {
  Template t = Load(IDD_ABOUT);
  ASSERT_EQ(t.items.size(), 3u);
  EXPECT_EQ(t.items[0].id, IDOK);
  EXPECT_EQ(t.items[0].style & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(t.items[0].x, 64);
  EXPECT_EQ(t.items[0].y, 72);
  EXPECT_EQ(t.items[1].text, L"QUILMO 2009'3'8'");
  // The type bits hold one value, not separate flags, so they are masked and compared as a whole.
  EXPECT_EQ(t.items[1].style & (SS_TYPEMASK | SS_CENTERIMAGE),
            static_cast<DWORD>(SS_CENTER | SS_CENTERIMAGE));
  EXPECT_EQ(t.items[2].style & SS_TYPEMASK, static_cast<DWORD>(SS_CENTER));
  EXPECT_NE(t.items[2].text.find(L'\n'), std::wstring::npos);  // two lines
}

// Every edit has a border and scrolls sideways; none is limited to digits.
TEST(Templates, EditsAndTabStops) {
  for (int resource : {IDD_CONVERSION, IDD_OUTPUT, IDD_VOLUME}) {
    SCOPED_TRACE(resource);
    // The loop binds to a member of the returned template, which keeps the whole temporary alive
    // until the loop ends.
    for (const Item& item : Load(resource).items) {
      SCOPED_TRACE(item.id);
      if (item.cls == L"EDIT") {
        EXPECT_NE(item.style & WS_BORDER, 0u);
        EXPECT_NE(item.style & ES_AUTOHSCROLL, 0u);
        EXPECT_EQ(item.style & ES_NUMBER, 0u);
        EXPECT_NE(item.style & WS_TABSTOP, 0u);
      }
      if (item.cls == L"BUTTON" || item.cls == L"COMBOBOX") {
        bool radio = (item.style & 0xF) == BS_AUTORADIOBUTTON;
        bool group = (item.style & 0xF) == BS_GROUPBOX;
        if (!group) {
          // Both directions are checked: radio buttons must not have a tab stop, while push
          // buttons, check boxes and combo boxes must. Group boxes are left out.
          EXPECT_EQ((item.style & WS_TABSTOP) != 0, !radio);
        }
      }
    }
  }
}

TEST(Templates, OutputDialogGroups) {
  Template t = Load(IDD_OUTPUT);
  EXPECT_NE(Find(t, IDC_TOPNAME)->style & ES_UPPERCASE, 0u);
  EXPECT_EQ(Find(t, IDC_SECNAME)->style & 0x3, static_cast<DWORD>(CBS_DROPDOWN));
  // Without sorting, the list keeps the order in which entries were added, so an index always
  // means the same extension.
  EXPECT_EQ(Find(t, IDC_SECNAME)->style & CBS_SORT, 0u);
  // A group runs from one WS_GROUP control to the next. The first radio button opens it and OK
  // starts another, so exactly these three switch each other off.
  EXPECT_NE(Find(t, IDC_SORT_NUL)->style & WS_GROUP, 0u);
  EXPECT_EQ(Find(t, IDC_SORT_UP)->style & WS_GROUP, 0u);
  EXPECT_EQ(Find(t, IDC_SORT_DWN)->style & WS_GROUP, 0u);
  EXPECT_NE(Find(t, IDOK)->style & WS_GROUP, 0u);
  EXPECT_EQ(Find(t, IDOK)->style & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
}

// Line n of the volume dialog: its check box, then (after all check boxes)
// its edit directly followed by its up-down control; from line 3 on the
// numbers are 1033 + 3n, + 1, + 2, the master line being n = 17.
TEST(Templates, VolumeLinesFollowTheirNumberingRule) {
  Template t = Load(IDD_VOLUME);
  const DWORD spinStyle =
      UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
  // The first two lines break the rule: both check boxes and edits come before their up-down
  // controls. From there on, n = 3 gives 1042, 1043 and 1044, and n = 17 gives 1084, 1085 and
  // 1086.
  std::vector<std::vector<int>> lines = {{1036, 1037, 1040}, {1038, 1039, 1041}};
  for (int n = 3; n <= 17; ++n) lines.push_back({1033 + 3 * n, 1034 + 3 * n, 1035 + 3 * n});
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const Item* box = Find(t, lines[i][0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->style & 0xF, static_cast<DWORD>(BS_AUTOCHECKBOX));
    size_t edit = 0;
    while (edit < t.items.size() && t.items[edit].id != lines[i][1]) ++edit;
    // Covers both an edit that was not found and one with nothing after it, so the next index
    // stays in range.
    ASSERT_LT(edit + 1, t.items.size());
    EXPECT_EQ(t.items[edit].cls, L"EDIT");
    EXPECT_NE(t.items[edit].style & ES_RIGHT, 0u);
    EXPECT_EQ(t.items[edit].cx, 27);
    // Position matters as well as number: with UDS_AUTOBUDDY the control attaches to the one just
    // before it.
    const Item& spin = t.items[edit + 1];
    EXPECT_EQ(spin.id, lines[i][2]);
    EXPECT_EQ(spin.cls, L"MSCTLS_UPDOWN32");
    EXPECT_EQ(spin.text, L"Spin1");
    EXPECT_EQ(spin.style & 0xFF, spinStyle);
    EXPECT_EQ(spin.style & WS_TABSTOP, 0u);
    // The edit is 27 units wide, so the up-down control overlaps its last two units.
    EXPECT_EQ(spin.x, t.items[edit].x + 25);
    // The index is one less than the line: 8 gives CH09, 9 gives CH10, and 16 is the master line.
    std::wstring label = i < 16 ? (i < 9 ? L"CH0" : L"CH") + std::to_wstring(i + 1) : L"マスタ";
    EXPECT_EQ(box->text, label);
  }
}

// A dialog that binds a table must have a control of the right kind under
// every control number the table names.
TEST(Templates, EveryTableRowHasItsControl) {
  // The row counts guard against a table that lost entries, which the loop alone would accept. The
  // volume table's 36 are a flag and a percentage for each of 17 lines, plus two switches.
  struct Case {
    int resource;
    SettingsTable table;
    size_t rows;
  } cases[] = {{IDD_OUTPUT, OutputTable, 6},
               {IDD_CONVERSION, ConversionTable, 24},
               {IDD_VOLUME, VolumeTable, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    Template t = Load(c.resource);
    size_t rows = 0;
    // The tables carry no length; a row of kind End closes them and is not counted.
    for (const SettingRow* row = c.table; row->kind != SettingKind::End; ++row, ++rows) {
      SCOPED_TRACE(row->key);
      const Item* item = Find(t, row->control);
      ASSERT_NE(item, nullptr);
      DWORD type = item->style & 0xF;
      switch (row->kind) {
        case SettingKind::Integer:
          EXPECT_EQ(item->cls, L"EDIT");
          break;
        case SettingKind::Text:
          EXPECT_TRUE(item->cls == L"EDIT" || item->cls == L"COMBOBOX");
          break;
        case SettingKind::Check:
          EXPECT_EQ(item->cls, L"BUTTON");
          // The sort choices are radio buttons but are stored as separate flags, so both kinds are
          // accepted.
          EXPECT_TRUE(type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON);
          break;
        case SettingKind::End:
          break;
      }
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// One 32 x 32 image in 16 colours; a Japanese version resource.
TEST(Templates, IconAndVersion) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDI_QUILMO), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  WORD count;
  // The count follows two words of the group header, and the first image's entry begins at byte 6
  // with width, height and colours in one byte each.
  std::memcpy(&count, dir + 4, 2);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(dir[6], 32);  // width
  EXPECT_EQ(dir[7], 32);  // height
  EXPECT_EQ(dir[8], 16);  // colours

  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_NE(found, nullptr);
  // VerQueryValue wants a block of its own to work in.
  DWORD size = SizeofResource(module, found);
  // The query results below point into this block, so it must outlive them.
  std::vector<BYTE> block(size * 2);
  std::memcpy(block.data(), LockResource(LoadResource(module, found)), size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The entry is a pair of words, the language and then the code page.
  EXPECT_EQ(translation[0], 0x0411);  // Japanese
  EXPECT_EQ(translation[1], 932);
}

}  // namespace
}  // namespace quilmo::test
