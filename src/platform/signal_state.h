#pragma once

// A signal's disposition as it was before this program changed it, to put
// back. Windows has no signals to save.
#if defined(_WIN32)
struct SavedSignal {};
#else
#include <signal.h>
struct SavedSignal {
  struct sigaction action;
};
#endif
