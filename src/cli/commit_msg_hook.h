#pragma once

// main runs it when the program was started as "commit-msg" or
// "tijiao-commit-msg" (see RoleFromName).
// The check, as git runs it: `commit-msg FILE`, after the editor and before
// git's own cleanup. Also usable on its own: `commit-msg /dev/stdin` checks
// the message on standard input. Never reads the terminal.
//
// Reads FILE as git will clean it up (comments stripped when git will strip
// them: an editor ran, as git's comment block in FILE shows, or where git
// wrote none, GIT_EDITOR is not ":"; and commit.cleanup does not say
// otherwise) and checks its layout. git's configuration is read, by
// one `git config`, only when the verdict could depend on it (see
// VerdictNeedsGitConfig) or on the way to a rejection; HEAD's message, by
// one `git cat-file`, only on the way to a rejection and only when git runs
// the check (GIT_INDEX_FILE set, as git sets it for its commit hooks), so
// that checking existing commits in CI never waves HEAD's message through.
//
// Returns the exit status: 0 when the message is accepted (a message equal
// to HEAD's is accepted with one line of warning), 1 when it is rejected
// (the reason on standard error), 2 when there is not exactly one argument
// or FILE cannot be read (a one-line error on standard error): the check
// could not be made, which git treats as a rejection too.
int CommitMsgHookMain(int argc, char** argv);
