// tijiao.exe, the Windows program as far as it goes: the roles that need no
// console and start no git of their own making (the about screen, the
// commit-msg check). The others are said to be missing, with a status that
// stops whatever ran them: a hook that did nothing must not pass for one
// that did its work. main.cc is the Linux program; the build picks one.

#include <unistd.h>

#include <string>

#include "base/output.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "cli/program_role.h"
#include "platform/arguments.h"
#include "platform/program_start.h"
#include "questionnaire/prompts.h"

namespace {

// As the Linux program says it: what of the run's output could not be
// written. Returns whether there was anything to say.
bool ReportLostOutput() {
  MaybeFailure failure = standardOutput.failure();
  if (!failure) return false;
  (void)WriteAll(STDERR_FILENO, "tijiao: " + failure->text + "\n");  // nowhere else to say it
  return true;
}

int NotBuiltYet(std::string_view said) {
  (void)WriteAll(STDERR_FILENO, said);  // the status says it as well
  return 1;
}

}  // namespace

int main(int given_argc, char** given_argv) {
  // The reports and the about screen are the Linux program's bytes: no
  // "\r" put before each "\n".
  UseBinaryStandardStreams();
  ProgramArguments arguments(given_argc, given_argv);
  int argc = arguments.argc();
  char** argv = arguments.argv();
  std::string argv0 = ProgramPathForRole(argc > 0 ? argv[0] : "");
  switch (RoleFromName(argv0)) {
    case ProgramRole::kCommitMsgHook: return CommitMsgHookMain(argc, argv);
    case ProgramRole::kPrepareCommitMsgHook: return NotBuiltYet(kWindowsNoPrepareHook);
    case ProgramRole::kPreReceiveHook: return NotBuiltYet(kWindowsNoPreReceive);
    case ProgramRole::kDialogue: break;
  }
  FlagParse parse = ParseFlags(argc, argv);
  if (parse.outcome != FlagParse::kOk) {
    std::string text;
    if (parse.outcome == FlagParse::kError) text = parse.error + "\n";
    text += UsageListing(argc > 0 ? argv[0] : "tijiao");
    (void)WriteAll(STDERR_FILENO, text);  // the status says it as well
    return parse.outcome == FlagParse::kHelp ? 0 : 2;
  }
  if (parse.options.author) {
    Author();
    return ReportLostOutput() ? 1 : 0;
  }
  return NotBuiltYet(kWindowsNoDialogue);
}
