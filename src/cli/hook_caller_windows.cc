// Whom the hook runs for, in the Windows program: the parent chain is not
// read there yet (Toolhelp32, doc/windows.md), so the answer is the one the
// Linux walk gives when a process on the way cannot be read: git, whose
// cleanup follows the hook. Only a hook run for git gui, with GIT_EDITOR
// unset, judges "#" lines otherwise on Linux.

#include "cli/terminal_session.h"

HookCaller ThisHooksCaller() { return HookCaller{}; }
