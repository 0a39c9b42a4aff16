#include "commit/staged_check.h"

#include <signal.h>

#include <string>
#include <vector>

void StagedCheck::Start() {
  if (started_) return;
  const std::vector<std::string> args = {"diff", "--cached", "--quiet"};
  started_ = !git_.Start("git", args, Subprocess::Errors::kDiscarded);
}

bool StagedCheck::TakeAnswer() {
  if (!started_) return false;
  started_ = false;
  bool ended = false;
  MaybeFailure failure = git_.TryReap(&ended);
  if (!ended) {
    if (git_.running()) git_.Stop(SIGKILL);
    return false;
  }
  // 0: the index is the same as HEAD; 1: it differs; anything else (no
  // repository, say) tells nothing.
  return !failure && git_.end().succeeded();
}
