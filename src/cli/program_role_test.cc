#include "cli/program_role.h"

#include <gtest/gtest.h>

namespace {

TEST(RoleFromName, TheLastPathComponentDecides) {
  constexpr auto kDialogue = ProgramRole::kDialogue;
  constexpr auto kPrepare = ProgramRole::kPrepareCommitMsgHook;
  constexpr auto kCheck = ProgramRole::kCommitMsgHook;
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
  };
  for (const auto& c : cases) EXPECT_EQ(RoleFromName(c.argv0), c.role) << c.argv0;
}

}  // namespace
