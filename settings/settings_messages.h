// The settings file's own message. Kept once, in UTF-8 source; the Windows
// build turns it into code page 932 bytes.
#pragma once

namespace quilmo {

// A save found the settings file unwritable (read-only, a directory, a
// missing folder): the settings of this run are lost, and the user is told.
inline constexpr const char kMsgSettingsUnwritable[] =
    "設定ファイル\"%s\"に書き込めません。設定は保存されませんでした。";

}  // namespace quilmo
