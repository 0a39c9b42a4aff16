#include "cli/program_role.h"

ProgramRole RoleFromName(std::string_view argv0) {
  std::string_view name = argv0.substr(argv0.rfind('/') + 1);  // npos + 1 == 0
  if (name == "prepare-commit-msg" || name == "tijiao-prepare-commit-msg")
    return ProgramRole::kPrepareCommitMsgHook;
  if (name == "commit-msg" || name == "tijiao-commit-msg") return ProgramRole::kCommitMsgHook;
  if (name == "pre-receive" || name == "tijiao-pre-receive") return ProgramRole::kPreReceiveHook;
  std::string_view folder = argv0.substr(0, argv0.size() - name.size());
  while (folder.ends_with('/')) folder.remove_suffix(1);
  if (!name.empty() && folder.substr(folder.rfind('/') + 1) == "pre-receive.d")
    return ProgramRole::kPreReceiveHook;
  return ProgramRole::kDialogue;
}

const char* RoleName(ProgramRole role) {
  switch (role) {
    case ProgramRole::kPrepareCommitMsgHook: return "prepare-commit-msg hook";
    case ProgramRole::kCommitMsgHook: return "commit-msg hook";
    case ProgramRole::kPreReceiveHook: return "pre-receive hook";
    case ProgramRole::kDialogue: break;
  }
  return "dialogue";
}
