/*
 * Puts a composed message above git's own text in the message file by writing both into a
 * temporary file in the same directory, which then replaces the original. PutOnTop runs that with
 * the ending signals caught, then returns any that arrived so the caller can end by it.
 */
#include "commit/message_file.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>

#include "base/signals.h"
#include "base/write_all.h"
#include "commit/temp_file.h"

MaybeFailure WriteOnTop(const std::string& path, std::string_view message,
                        std::string_view old_content, mode_t mode) {
  size_t slash = path.rfind('/');
  // Both keep the split: "a/b" gives dir "a/" and name "b"; a bare name gives dir ".".
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  TempFile file;
  if (MaybeFailure failure = CreateTempFile(dir, "." + name + ".tijiao-", RandomName, &file))
    return failure;
  if (fchmod(file.fd(), mode) != 0) return SystemFailure("chmod", file.path(), errno);
  std::string content(message);
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += old_content;
  if (!WriteAll(file.fd(), content)) return SystemFailure("write", file.path(), errno);
  return file.Replace(path);
}

MaybeFailure PutOnTop(const std::string& path, std::string_view message,
                      std::string_view old_content, mode_t mode, int* signal) {
  SignalCatcher signals;
  if (MaybeFailure failure = signals.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT})) return failure;
  MaybeFailure failure = WriteOnTop(path, message, old_content, mode);
  signals.DeliverPending();
  *signal = signals.NextRecorded();
  MaybeFailure released = signals.Release();
  // A write failure is reported ahead of any failure to release the signals.
  return failure ? failure : released;
}
