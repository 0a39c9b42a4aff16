/* Linked into the Windows stand-in git only (cmake/Windows.cmake): its
 * output is bytes, as Git for Windows' is, where the C runtime would write
 * each "\n" as "\r\n". */
#include <fcntl.h>
#include <io.h>

__attribute__((constructor)) static void BinaryOutput(void) { (void)_setmode(1, _O_BINARY); }
