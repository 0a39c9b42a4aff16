#pragma once

// The dialogue as git's prepare-commit-msg hook: git runs it as
// `prepare-commit-msg FILE [SOURCE [SHA]]` before it opens its editor, and
// commits what FILE holds afterwards.
//
// It asks only for a plain `git commit` (SOURCE absent or empty), a
// template of nothing but comment lines, or the text of `merge --squash`,
// and only when a person is at the terminal: the terminal exists, this
// process is in its foreground, the terminal's session was begun above git
// (see FindSessionStart), and git's output goes to that terminal. Otherwise
// it ends at once with status 0, FILE untouched and nothing said, so that
// git goes on exactly as without it. Where a person is there but git will
// find no editor to run after the hook (a dumb terminal and none set), it
// says so in one line and steps aside too, before the first question: git
// then fails as without it, and nothing typed is thrown away. For hook
// managers, an argument that is an unfilled placeholder ("{2}") is taken
// as absent, and with FILE alone SOURCE comes from
// PRE_COMMIT_COMMIT_MSG_SOURCE (pre-commit).
//
// The composed message is put at the top of FILE, before what git wrote
// there. Returns the exit status: 0 when git may go on (the message is in
// FILE, or the hook stepped aside), 1 when no commit should be made (the
// input ended at a later question, or FILE could not be written), 2 when it
// was not given a FILE at all.
int PrepareCommitMsgHookMain(int argc, char** argv);
