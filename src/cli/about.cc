#include "cli/about.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include "about_values.h"
#include "base/output.h"
#include "questionnaire/prompts.h"

void Author() {
  constexpr std::string_view kRule = "----------------------------------------\n";
  // One line of the screen per statement, in a single write.
  std::string screen;
  screen.append(kAboutWebsite).append(TIJIAO_WEBSITE "\n");
  screen.append(kRule);
  screen.append(kAboutQQ).append(TIJIAO_QQ "\n");
  screen.append(kAboutEmail).append(TIJIAO_EMAIL "\n");
  screen.append(kRule);
  screen.append(kAboutVersion)
      .append(TIJIAO_VERSION)
      .append(kAboutVersionEnd)
      .append(TIJIAO_RIGHTS "\n");
  standardOutput.Write(screen);
}
