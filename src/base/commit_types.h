#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// One kind of commit: the keyword written into the message header and the
// short description the menu shows beside it.
struct CommitType {
  std::string_view Name;
  std::string_view Description;
};

// The menu, in the order it is shown; an entry's number is its position + 1.
inline constexpr std::array<CommitType, 8> CommitTypes = {{
    {"feat", "新的功能"},
    {"fix", "修补错误"},
    {"docs", "文档修改"},
    {"style", "格式变化"},
    {"refactor", "重构代码"},
    {"perf", "性能提高"},
    {"test", "测试用例"},
    {"chore", "构建变动"},
}};

// The answers of one dialogue. Type points into CommitTypes and is never null
// once the dialogue is over; optional answers are absent, never empty.
struct CommitAnswers {
  const CommitType* Type = nullptr;
  std::string Scope;
  std::string Subject;
  std::optional<std::string> Body;
  std::optional<std::string> BreakingChange;
  std::optional<std::string> Closes;
};
