// Appended to the module's script (--post-js). The memory file system of
// this emscripten (3.1.6) leaves a file replaced by rename(2) in its name
// table, so that the old file comes back once the new one is removed: every
// output and settings file is written beside its target and renamed over
// it. The replaced file is taken out of the table here.
(function() {
  var rename = FS.rename;
  FS.rename = function(from, to) {
    var replaced = null;
    try {
      replaced = FS.lookupPath(to).node;
    } catch (e) {
      // nothing there yet
    }
    rename(from, to);
    if (replaced !== null && FS.lookupPath(to).node !== replaced) FS.hashRemoveNode(replaced);
  };
})();
