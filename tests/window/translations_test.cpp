// The C locale, as GNU gettext tells it: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty decides, and LANGUAGE never does.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "window/translations.h"

namespace {

// The environment of the row under test.
std::map<std::string, std::string>& Variables() {
  static std::map<std::string, std::string> variables;
  return variables;
}

const char* Lookup(const char* name) {
  const auto found = Variables().find(name);
  return found == Variables().end() ? nullptr : found->second.c_str();
}

TEST(MessagesInCLocale, TheFirstOfTheLocalesVariablesDecides) {
  struct Row {
    std::map<std::string, std::string> variables;
    bool c;
  };
  const Row rows[] = {
      {{}, true},
      {{{"LANGUAGE", "de"}}, true},
      {{{"LANG", "C"}, {"LANGUAGE", "de"}}, true},
      {{{"LANG", "POSIX"}}, true},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, true},
      {{{"LANG", "C.utf8"}}, true},
      {{{"LANG", "C@euro"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, true},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de:en"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "POSIX"}}, true},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}}, false},
      {{{"LANG", "C"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, false},
      {{{"LANG", "C"}, {"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "C"}}, false},
      {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, false},  // empty is as if not set
      {{{"LC_ALL", ""}, {"LANG", "C"}}, true},
      {{{"LANG", "en_US.UTF-8"}}, false},
      {{{"LANG", "Catalan"}}, false},  // a name that only begins with C
      {{{"LANG", "ca_ES.UTF-8"}}, false},
  };
  for (const Row& row : rows) {
    Variables() = row.variables;
    std::string what;
    for (const auto& [name, value] : row.variables)
      what += name + "=" + value + " ";
    EXPECT_EQ(window::MessagesInCLocale(Lookup), row.c) << what;
  }
}

}  // namespace
