#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/git_runner.h"

// The scope of a commit header "name(scope): subject" or, for a breaking
// change, "name(scope)!: subject", where name is one or more ASCII letters
// and the scope is what stands between the parentheses (up to the first
// "):" or ")!:"). Nothing for any other kind of header or an empty scope.
std::optional<std::string_view> ScopeOfHeader(std::string_view header);

// The distinct scopes of |headers| (one per line, most recent first), most
// recent first.
std::vector<std::string> ScopesOf(std::string_view headers);

// How many commits' headers RecentScopes looks at, and how long git may take.
inline constexpr int kScopeHistoryCommits = 500;
inline constexpr int kScopeHistoryMillis = 300;

// The scopes this repository's recent commits used, most recent first, from
// one `git log` of their headers. git is found and run as for the commit
// itself (PATH, absolute directories only, input from the null device, no
// descriptor but 0 to 2). Outside a repository, in an empty one, or when git
// fails or takes longer than kScopeHistoryMillis (it is then stopped and
// reaped), there are none; nothing is ever printed.
std::vector<std::string> RecentScopes(GitRunner& runner);
// The same with the real git (a Suggestions loader takes no arguments).
std::vector<std::string> RecentScopes();
