#include "platform/descriptors.h"

#include <errno.h>

// The C runtime's descriptors on Windows never refuse a write with EAGAIN
// (none is made non-blocking): one that says so has nothing to wait for.
int WaitUntilWritable(int) { return EAGAIN; }
