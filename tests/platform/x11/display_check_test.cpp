// Whether the monitor can expect a display, from its options and the environment. "nowhere" is
// a DISPLAY that no X server answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include <QString>

#include "platform/x11/display_check.h"

namespace window {
namespace {

using platform::NoDisplayReason;

constexpr const char* kVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                      "XDG_SESSION_TYPE"};

// Sets exactly the given variables of kVariables for its lifetime, and puts back the others.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::string>& values) {
    for (const char* name : kVariables) {
      if (const char* old = std::getenv(name))
        saved_[name] = old;
      unsetenv(name);
    }
    for (const auto& [name, value] : values)
      setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const char* name : kVariables)
      unsetenv(name);
    for (const auto& [name, value] : saved_)
      setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> saved_;
};

TEST(DisplayCheckTest, ReasonOnlyWhenNoDisplayCanWork) {
  struct Case {
    const char* name;
    const char* platform;  // Qt's -platform
    const char* display;   // Qt's -display
    std::map<std::string, std::string> environment;
    const char* reason;  // a part of the reason, or nullptr for none
  };
  const Case cases[] = {
      {"nothing at all", "", "", {}, "neither DISPLAY nor WAYLAND_DISPLAY"},
      {"unanswered X display", "", "", {{"DISPLAY", "nowhere"}}, "\"nowhere\""},
      {"wayland socket", "", "", {{"WAYLAND_DISPLAY", "wayland-0"}}, nullptr},
      {"wayland session", "", "", {{"XDG_SESSION_TYPE", "wayland"}}, nullptr},
      {"platform option", "offscreen", "", {}, nullptr},
      {"platform variable", "", "", {{"QT_QPA_PLATFORM", "offscreen"}}, nullptr},
      {"option wins", "xcb", "", {{"QT_QPA_PLATFORM", "offscreen"}}, "DISPLAY is not set"},
      {"xcb with no DISPLAY", "", "", {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
      {"xcb with arguments", "xcb:foo", "", {{"DISPLAY", "nowhere"}}, "\"nowhere\""},
      {"display option", "xcb", "elsewhere", {{"DISPLAY", "nowhere"}}, "\"elsewhere\""},
      {"fallback after xcb", "", "", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, nullptr},
      {"only xcb in the list", "", "", {{"QT_QPA_PLATFORM", "xcb;xcb"}}, "DISPLAY is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Environment environment(c.environment);
    const QString reason =
        NoDisplayReason(QString::fromUtf8(c.platform), QString::fromUtf8(c.display));
    if (c.reason == nullptr) {
      EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    } else {
      EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
    }
  }
}

}  // namespace
}  // namespace window
