/*
 * Puts bytes into a file through an OutputFile, and compares a path with the run's other files.
 * The WriteAskedFile that takes a string hands it as one piece to the one that takes a producer,
 * where the question, messages and cleanup are. Create comes first, then Write, then Commit; a
 * failed Write or Commit leads to Discard.
 */
#include "platform/whole_file.h"

#include "messages/messages.h"
#include "platform/files.h"

namespace quilmo {

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  OutputFile file;
  if (!file.Create(path.c_str())) return false;
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    file.Discard();
    return false;
  }
  return true;
}

Written WriteAskedFile(const std::string& path, const std::string& bytes, UserPrompt& prompt) {
  return WriteAskedFile(
      path, [&](const PieceWriter& write) { write(bytes.data(), bytes.size()); }, prompt);
}

Written WriteAskedFile(const std::string& path,
                       const std::function<void(const PieceWriter& write)>& produce,
                       UserPrompt& prompt) {
  // Asked about as the song's output is: a link that is not written
  // through is no file to ask about, and its Create fails.
  OutputFile file;
  // Look stores the path that Exists and the Create without arguments work on, so it comes first.
  file.Look(path.c_str());
  if (file.Exists() && !prompt.AskYesNo(Msg(MsgId::Overwrite, path))) return Written::Declined;
  if (!file.Create()) {
    prompt.ShowMessage(Msg(MsgId::OutputOpen, path, LastFileError()));
    return Written::Failed;
  }
  bool written = true;
  int error = 0;
  produce([&](const char* data, size_t size) {
    // After a failed piece the later ones are skipped even when produce ignores the false, so
    // error keeps the first failure's number.
    if (written && !file.Write(data, size)) {
      written = false;
      error = LastFileError();
    }
    return written;
  });
  if (written && !file.Commit()) {
    written = false;
    // Taken before Discard, whose own system calls may change the last error.
    error = LastFileError();
  }
  if (!written) {
    file.Discard();
    prompt.ShowMessage(Msg(MsgId::OutputWrite, path, error));
    return Written::Failed;
  }
  return Written::Yes;
}

// The result points into others, and holds only while that vector is unchanged.
const std::string* SameFileAs(const std::string& path, const std::vector<std::string>& others) {
  if (path == "-") return nullptr;
  for (const std::string& other : others) {
    if (other != "-" && !other.empty() && SameFile(path.c_str(), other.c_str())) return &other;
  }
  return nullptr;
}

std::string SameFileRefusal(const char* option, const std::string& path,
                            const std::vector<std::string>& others) {
  const std::string* same = SameFileAs(path, others);
  if (same == nullptr) return std::string();
  const std::string what = option != nullptr ? option : Say(MsgId::TheOutput);
  return Say(MsgId::SameFileOfRun, what.c_str(), path.c_str(), same->c_str());
}

}  // namespace quilmo
