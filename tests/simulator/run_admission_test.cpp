// Which requests may begin their run beside the runs under way.
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulator/run_admission.h"

namespace velmora {
namespace {

// Runs `steps` against a fresh admission and tells, for each "?", whether a run could begin:
// "y" or "n", separated by blanks. "a?5" asks for a run expected to cost 5 ms, "a?0.1" for one
// of a connection known to ask little; "a+5" asks and, when it may, begins run a; "-a" ends it.
std::string Admitted(const std::string& steps) {
  RunAdmission admission;
  std::map<std::string, RunAdmission::Ticket> runs;
  std::istringstream words(steps);
  std::string word;
  std::string answers;
  while (words >> word) {
    if (word[0] == '-') {
      runs.erase(word.substr(1));
      continue;
    }
    const std::size_t sign = word.find_first_of("?+");
    const auto expected = std::chrono::duration_cast<RunAdmission::Cost>(
        std::chrono::duration<double, std::milli>(std::stod(word.substr(sign + 1))));
    const bool may = admission.MayBegin(expected);
    if (word[sign] == '?') {
      answers += (answers.empty() ? "" : " ") + std::string(may ? "y" : "n");
    } else if (may) {
      runs.emplace(word.substr(0, sign), admission.Begin());
    }
  }
  return answers;
}

TEST(RunAdmissionTest, OneRunUnderWayAndAFewLightOnesBesideIt) {
  struct Case {
    const char* name;
    const char* steps;
    const char* answers;
  };
  const Case cases[] = {
      {"nothing under way: any run begins", "x?30 x?0.1", "y y"},
      {"one run under way at a time", "a+30 x?30 -a x?30", "n y"},
      {"a newcomer is not known to ask little", "a+30 x?1", "n"},
      {"beside it, runs of connections known to ask little",
       "a+30 x?0.1 l1+0.1 l2+0.1 l3+0.1 x?0.1 l4+0.1 x?0.1", "y y n"},
      {"a light run that begins alone is the one under way", "l1+0.1 x?30 x?0.1", "n y"},
      {"the run under way ends: the next begins beside the light ones",
       "a+30 l1+0.1 l2+0.1 -a x?30 b+30 x?30", "y n"},
      {"a light run that ends makes room for another",
       "a+30 l1+0.1 l2+0.1 l3+0.1 l4+0.1 x?0.1 -l2 x?0.1", "n y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Admitted(c.steps), c.answers);
  }
}

}  // namespace
}  // namespace velmora
