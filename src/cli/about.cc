#include "cli/about.h"

#include <unistd.h>

#include "about_values.h"
#include "base/output.h"

namespace {
// One line of the screen per line of source.
// clang-format off
#define TIJIAO_RULE "----------------------------------------\n"
constexpr char kAboutScreen[] =
    "welcome to our website " TIJIAO_WEBSITE "\n"
    TIJIAO_RULE
    "腾讯扣扣：" TIJIAO_QQ "\n"
    "电子邮箱：" TIJIAO_EMAIL "\n"
    TIJIAO_RULE
    TIJIAO_RIGHTS "\n";
// clang-format on
#undef TIJIAO_RULE
}  // namespace

void Author() { standardOutput.Write(kAboutScreen); }
