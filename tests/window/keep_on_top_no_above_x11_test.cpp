// Keep on top where the window manager cannot do it (run under scripts/session.sh --x11
// --no-wm): with no window manager, with a check window left behind by one that has gone, or
// with one whose _NET_SUPPORTED lacks _NET_WM_STATE_ABOVE, the box is disabled and says why.
// Each case stands in for the window manager with the root window properties alone.
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/manual_interval_timer.h"
#include "tests/support/x11_client.h"
#include "window/main_window.h"

namespace {

using namespace window;

using testsupport::x11::Atom;
using testsupport::x11::Connection;
using testsupport::x11::Root;

void SetList(xcb_window_t window, const char* name, xcb_atom_t type,
             const std::vector<std::uint32_t>& values) {
  xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window, Atom(name), type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

struct Case {
  const char* what;
  bool checkWindow;       // the root names a check window
  bool checkNamesItself;  // ... which names itself, as a running window manager's does
  std::vector<const char*> supported;
  bool enabled;
  const char* toolTip;
};

class KeepOnTopNoAboveX11 : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const Case& row = GetParam();
    if (row.checkWindow) {
      check_ = xcb_generate_id(Connection());
      xcb_create_window(Connection(), XCB_COPY_FROM_PARENT, check_, Root(), 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
      SetList(Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check_});
      if (row.checkNamesItself)
        SetList(check_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check_});
    }
    std::vector<std::uint32_t> atoms;
    for (const char* name : row.supported)
      atoms.push_back(Atom(name));
    SetList(Root(), "_NET_SUPPORTED", XCB_ATOM_ATOM, atoms);
    xcb_flush(Connection());
  }

  void TearDown() override {
    xcb_delete_property(Connection(), Root(), Atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(Connection(), Root(), Atom("_NET_SUPPORTED"));
    if (check_ != 0)
      xcb_destroy_window(Connection(), check_);
    xcb_flush(Connection());
  }

  xcb_window_t check_ = 0;
};

TEST_P(KeepOnTopNoAboveX11, TheBoxIsEnabledOnlyWhereTheWindowManagerCanKeepItOnTop) {
  const Case& row = GetParam();
  Form1 form(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {});
  EXPECT_EQ(form.Check1->isEnabled(), row.enabled);
  EXPECT_EQ(form.Check1->toolTip(), QString::fromLatin1(row.toolTip));
}

const char kNoWindowManager[] = "Keep on top needs a window manager, and none is running.";
const char kNoAbove[] =
    "The window manager cannot keep a window on top (it does not support "
    "_NET_WM_STATE_ABOVE).";

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepOnTopNoAboveX11,
    ::testing::Values(
        Case{"NoWindowManager", false, false, {}, false, kNoWindowManager},
        Case{"NoWindowManagerButAList",
             false,
             false,
             {"_NET_WM_STATE_ABOVE"},
             false,
             kNoWindowManager},
        Case{
            "CheckWindowLeftBehind", true, false, {"_NET_WM_STATE_ABOVE"}, false, kNoWindowManager},
        Case{"WindowManagerWithoutAbove",
             true,
             true,
             {"_NET_WM_STATE", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"},
             false,
             kNoAbove},
        Case{"WindowManagerWithAbove",
             true,
             true,
             {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"},
             true,
             ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.what; });

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
