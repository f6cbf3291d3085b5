// quilmo: the converter on the command line.
#include <csignal>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  using namespace quilmo;
#ifdef SIGPIPE
  // A reader that goes away (quilmo batch ... | head) must not end a run
  // part way: writes to it fail with EPIPE instead, and the run goes on,
  // to end at last as the signal would have ended it.
  NotePipeSignalEnds(std::signal(SIGPIPE, SIG_IGN) == SIG_DFL);
#endif
  // Before any thread starts: an interrupted run takes its temporary files
  // with it.
  RemoveTemporariesWhenInterrupted();
  try {
    std::vector<std::string> args = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    return RunCommandLine(static_cast<int>(args.size()), pointers.data());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Memory ran out outside a job (a job reports it itself and goes on).
  SayError(Msg(MsgId::NoMemory));
  return kExitFailed;
}
