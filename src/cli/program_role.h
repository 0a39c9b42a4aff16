#pragma once

#include <string_view>

// What the program does, chosen by the name it was started under, the way git
// chooses a hook by its file name: a link named after one of git's hooks (in
// a hooks folder, or tijiao-NAME in PATH for hook managers) runs that hook;
// any other name is the dialogue and commit of old.
// A link named pre-receive, or any link in a pre-receive.d folder (where
// GitLab, Gitea and Forgejo run each file under its own name), is the
// server's check of a push: never the dialogue, which would take the ref
// lines for answers.
enum class ProgramRole { kDialogue, kPrepareCommitMsgHook, kCommitMsgHook, kPreReceiveHook };

// The role for argument zero |argv0|, by its last path component (and for
// pre-receive, the folder that holds it).
ProgramRole RoleFromName(std::string_view argv0);

// The role's name as a trace shows it: "dialogue", "prepare-commit-msg hook"
// or "commit-msg hook".
const char* RoleName(ProgramRole role);
