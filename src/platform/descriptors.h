#pragma once

// Waits until a write to |fd|, which did not block before (EAGAIN), can take
// something again. 0, or an errno value: then the write cannot go on.
int WaitUntilWritable(int fd);
