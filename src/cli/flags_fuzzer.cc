// The option parser on argument vectors decoded from the fuzz bytes (one
// argument per NUL-separated piece). Checks what any result must satisfy.

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/flags.h"
#include "cli/unquote_test_util.h"

namespace {

FlagParse Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"tijiao"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseFlags(static_cast<int>(argv.size()), argv.data());
}

bool Same(const FlagParse& a, const FlagParse& b) {
  return a.outcome == b.outcome && a.error == b.error && a.options.amend == b.options.amend &&
         a.options.S == b.options.S && a.options.author == b.options.author;
}

// An argument that looks like an option, with the name and value it carries.
struct OptionArg {
  std::string arg, name, value;
  bool has_value;
};

std::vector<OptionArg> OptionArgs(const std::vector<std::string>& args) {
  std::vector<OptionArg> options;
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '-') continue;
    std::string_view rest(a);
    rest.remove_prefix(a[1] == '-' ? 2 : 1);
    size_t eq = rest.find('=');
    bool has_value = eq != std::string_view::npos;
    options.push_back({a, std::string(rest.substr(0, eq)),
                       has_value ? std::string(rest.substr(eq + 1)) : "", has_value});
  }
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 16; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }

  FlagParse parse = Parse(args);
  if (!Same(parse, Parse(args))) abort();

  switch (parse.outcome) {
    case FlagParse::kOk: {
      // Whatever follows a non-option argument is never looked at.
      std::vector<std::string> longer = args;
      longer.push_back("x");
      longer.push_back("-nonsense");
      longer.push_back("---");
      if (!Same(parse, Parse(longer))) abort();
      if (!parse.error.empty()) abort();
      break;
    }
    case FlagParse::kHelp: {
      bool asked = false;
      for (const OptionArg& o : OptionArgs(args)) asked |= o.name == "h" || o.name == "help";
      if (!asked) abort();
      break;
    }
    case FlagParse::kError: {
      const std::string& e = parse.error;
      bool explained = false;
      for (const OptionArg& o : OptionArgs(args)) {
        const std::string& a = o.arg;
        if (e == "bad flag syntax: " + a)
          explained |= a.starts_with("---") || a.starts_with("-=") || a.starts_with("--=");
        if (e == "flag provided but not defined: -" + o.name)
          explained |= o.name != "amend" && o.name != "S" && o.name != "author";
        std::string tail = " for -" + o.name + ": parse error";
        if (o.has_value && e.starts_with("invalid boolean value ") && e.size() > tail.size() &&
            e.compare(e.size() - tail.size(), tail.size(), tail) == 0) {
          std::string_view quoted(e);
          quoted = quoted.substr(22, quoted.size() - 22 - tail.size());
          std::optional<std::string> back = Unquote(quoted);
          explained |= back && *back == o.value;
        }
      }
      if (!explained) abort();
      break;
    }
  }
  // The listing is the same whatever the arguments were.
  if (UsageListing("t").find("  -S\t") == std::string::npos) abort();
  return 0;
}
