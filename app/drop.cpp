// Files dropped onto the main window go to the batch as one drop.
#include "app/main_window.h"
#include "batch/batch.h"
#include "platform/win32/hdrop_source.h"

namespace quilmo {

void ConvertDrop(AppState& app, HDROP drop) {
  HdropSource source(drop);
  ConvertDroppedFiles(app.conversion, app.settings, source, *app.prompt);
}

}  // namespace quilmo
