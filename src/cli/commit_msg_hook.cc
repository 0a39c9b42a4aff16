#include "cli/commit_msg_hook.h"

// Placeholder until the check itself lands (it replaces this file): every
// message is accepted, so that a commit-msg link to the program already lets
// git commit as it would without one.
int CommitMsgHookMain(int, char**) { return 0; }
