#pragma once

// The dialogue as git's prepare-commit-msg hook: git runs it as
// `prepare-commit-msg FILE [SOURCE [SHA]]` before it opens its editor, and
// commits what FILE holds afterwards.
//
// It asks only for a plain `git commit` (SOURCE absent or empty), and only
// when a person is at the terminal: the terminal exists, standard error is
// that terminal (nobody reads git's output instead), and this process is in
// its foreground. Otherwise it ends at once with status 0, FILE untouched
// and nothing said, so that git goes on exactly as without it.
//
// The composed message is put at the top of FILE, before what git wrote
// there. Returns the exit status: 0 when git may go on (the message is in
// FILE, or the hook stepped aside), 1 when no commit should be made (the
// input ended at a later question, or FILE could not be written), 2 when it
// was not given a FILE at all.
int PrepareCommitMsgHookMain(int argc, char** argv);
