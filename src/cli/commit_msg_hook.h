#pragma once

// The commit-msg check, as git runs it: `commit-msg FILE`, after the editor
// and before git's own cleanup. Returns the exit status: 0 when the message
// is accepted.
int CommitMsgHookMain(int argc, char** argv);
