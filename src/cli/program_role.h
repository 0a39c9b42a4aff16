#pragma once

#include <string_view>

// What the program does, chosen by the name it was started under, the way git
// chooses a hook by its file name: a link named after one of git's hooks (in
// a hooks folder, or tijiao-NAME in PATH for hook managers) runs that hook;
// any other name is the dialogue and commit of old.
enum class ProgramRole { kDialogue, kPrepareCommitMsgHook, kCommitMsgHook };

// The role for argument zero |argv0|, by its last path component alone.
ProgramRole RoleFromName(std::string_view argv0);

// The role's name as a trace shows it: "dialogue", "prepare-commit-msg hook"
// or "commit-msg hook".
const char* RoleName(ProgramRole role);
