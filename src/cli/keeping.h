#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/commit_types.h"
#include "base/failure.h"
#include "base/output.h"
#include "commit/kept_message.h"

// What a run at a terminal does with the messages git refused: offers the
// kept ones before the first question, and after its own commit keeps the
// message that was refused, or forgets those the commit holds. See
// commit/kept_message.h for where and how they are kept.

// A path as the user is shown it: nothing in it can act on the terminal, and
// it is one word for the shell as it stands.
std::string ShownPath(std::string_view path);

// The messages kept for the repository whose git directory is |git_dir|, in
// it and in the state directory, newest first.
std::vector<KeptMessage> KeptMessagesOf(const std::string& git_dir);

// What the next dialogue is offered of them.
struct KeptOffer {
  // The answers of those in tijiao's layout, newest first (a file edited by
  // hand into another layout has none to recall, and is not offered).
  std::vector<CommitAnswers> answers;
  // The line said before the menu: where the newest is, whether it was an
  // amendment, and how many there are. Empty when none is offered.
  std::string line;
};
KeptOffer OfferKept(const std::string& git_dir);

// After the commit of |message| (asked for as |how| says) with the git
// directory |git_dir|: if |committed|, the kept messages the commit holds
// (HEAD's message, or |message|, matched by content) go, and so do those
// past the bound; else |message| is kept in the git directory, or failing
// that in the state directory, or failing that shown whole on |out|, and
// |out| is told which, with the command that commits it by hand (and, where
// the answers were |edited| in the line editor, so that Up can recall them,
// that it can). Failures to remove go into |failures|.
void KeepOrForget(const std::string& git_dir, std::string_view message, HowMade how, bool committed,
                  bool edited, Output& out, std::vector<Failure>* failures);

// After the prepare-commit-msg hook's dialogue, before git goes on: the
// composed |message| is kept as a refused one is (the git directory, else
// the state directory; nothing is said, git's own file holds it too), since
// what git does next (its editor, the commit-msg check, signing) may fail.
// The next dialogue offers it unless HEAD holds it by then (by its header:
// the editor may have changed the rest).
void KeepAfterHookDialogue(const std::string& git_dir, std::string_view message);
