// Arguments put where the (translated) text says, each once. The lookup itself is tested with
// the window's catalogues (tests/window/language_test.cpp).
#include <string>

#include <gtest/gtest.h>

#include "core/translation.h"

namespace {

TEST(Substitute, PutsEachArgumentWhereItsNumberStands) {
  struct Row {
    const char* what;
    const char* text;
    const char* first;  // %1; %2 is "gone"
    std::string expected;
  };
  const Row rows[] = {
      {"in order", "Cannot open %1: %2", "a.csv", "Cannot open a.csv: gone"},
      {"reordered", "%2 (%1)", "a.csv", "gone (a.csv)"},
      {"twice", "%1 and %1", "a.csv", "a.csv and a.csv"},
      {"no argument of that number", "%1 at %3", "a.csv", "a.csv at %3"},
      {"a lone % and a final %", "100% of %", "a.csv", "100% of %"},
      {"an argument holding %2 is not read again", "%1", "50%2", "50%2"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(core::Substitute(row.text, {row.first, "gone"}), row.expected) << row.what;
}

}  // namespace
