#include "cli/program_role.h"

#include <gtest/gtest.h>

namespace {

TEST(RoleFromName, TheLastPathComponentDecides) {
  constexpr auto kDialogue = ProgramRole::kDialogue;
  constexpr auto kPrepare = ProgramRole::kPrepareCommitMsgHook;
  constexpr auto kCheck = ProgramRole::kCommitMsgHook;
  constexpr auto kServer = ProgramRole::kPreReceiveHook;
  struct {
    const char* argv0;
    ProgramRole role;
  } cases[] = {
      {"prepare-commit-msg", kPrepare},
      {".git/hooks/prepare-commit-msg", kPrepare},
      {"/usr/lib/tijiao/hooks/prepare-commit-msg", kPrepare},
      {"tijiao-prepare-commit-msg", kPrepare},
      {"/usr/bin/tijiao-prepare-commit-msg", kPrepare},
      {"commit-msg", kCheck},
      {"hooks/commit-msg", kCheck},
      {"tijiao-commit-msg", kCheck},
      {"tijiao", kDialogue},
      {"/usr/bin/git-tijiao", kDialogue},
      {"", kDialogue},
      {"hooks/", kDialogue},
      {"prepare-commit-msg/tijiao", kDialogue},
      {"prepare-commit-msg.sample", kDialogue},
      {"Commit-msg", kDialogue},
      {"xcommit-msg", kDialogue},
      {"git-commit-msg", kDialogue},
      {"commit-msg ", kDialogue},
      {"pre-receive", kServer},
      {"/srv/git/team.git/hooks/pre-receive", kServer},
      {"/usr/bin/tijiao-pre-receive", kServer},
      // GitLab, Gitea and Forgejo run whatever is in the folder, under its
      // own name; argument zero may keep git's "./" or a doubled slash.
      {"/srv/git/team.git/hooks/pre-receive.d/tijiao", kServer},
      {"custom_hooks/pre-receive.d//tijiao", kServer},
      {"pre-receive.d/check", kServer},
      {"pre-receive.d/", kDialogue},
      {"pre-receive.sample", kDialogue},
      {"post-receive.d/tijiao", kDialogue},
      {"xpre-receive.d/tijiao", kDialogue},
      {"pre-receive.d/x/tijiao", kDialogue},
  };
  for (const auto& c : cases) EXPECT_EQ(RoleFromName(c.argv0), c.role) << c.argv0;
}

}  // namespace
