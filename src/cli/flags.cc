#include "cli/flags.h"

#include <algorithm>
#include <vector>

#include "cli/quote.h"
#include "questionnaire/prompts.h"

namespace {

struct OptionInfo {
  std::string_view name;
  std::string_view usage;
  bool Options::*value;
};

// Registration order; the listing sorts them by name.
constexpr OptionInfo kOptions[] = {
    {"amend", kAmendUsage, &Options::amend},
    {"S", kSignUsage, &Options::S},
    {"author", kAuthorUsage, &Options::author},
};

const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The twelve spellings a boolean value may take.
bool ParseBool(std::string_view text, bool* value) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) {
      *value = true;
      return true;
    }
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) {
      *value = false;
      return true;
    }
  }
  return false;
}

}  // namespace

FlagParse ParseFlags(int argc, const char* const* argv) {
  FlagParse parse;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the options
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      parse.outcome = FlagParse::kError;
      parse.error = std::string(kBadFlagSyntax) + std::string(arg);
      return parse;
    }
    std::string_view value;
    size_t equals = name.find('=');
    bool has_value = equals != std::string_view::npos;
    if (has_value) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionInfo* option = FindOption(name);
    if (!option) {
      if (name == "h" || name == "help") {
        parse.outcome = FlagParse::kHelp;
      } else {
        parse.outcome = FlagParse::kError;
        parse.error = std::string(kFlagNotDefined) + std::string(name);
      }
      return parse;
    }
    bool set = true;
    if (has_value && !ParseBool(value, &set)) {
      parse.outcome = FlagParse::kError;
      parse.error = std::string(kInvalidBoolean) + Quote(value) + std::string(kInvalidBooleanFor) +
                    std::string(name) + std::string(kInvalidBooleanEnd);
      return parse;
    }
    parse.options.*option->value = set;
  }
  return parse;
}

std::string UsageListing(std::string_view program) {
  std::string listing(kUsageOf);
  listing += program;
  listing += ":\n";
  std::vector<const OptionInfo*> sorted;
  for (const OptionInfo& option : kOptions) sorted.push_back(&option);
  std::sort(sorted.begin(), sorted.end(),
            [](const OptionInfo* a, const OptionInfo* b) { return a->name < b->name; });
  for (const OptionInfo* option : sorted) {
    listing += "  -";
    listing += option->name;
    listing += option->name.size() == 1 ? "\t" : "\n    \t";
    listing += option->usage;
    listing += '\n';
  }
  return listing;
}
