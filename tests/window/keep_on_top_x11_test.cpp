// Keep-on-top on a real X server with a window manager (run under scripts/session.sh --x11, also at
// 120 dpi): checking Check1 while another window is active makes the window manager keep the
// monitor above, and changes nothing else: not its window, place or size, nor which window
// is active. An assistive tool's Toggle action does the same, and when the window manager
// changes the state by itself the box follows it without asking again.
#include <xcb/xcb.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

std::vector<std::uint32_t> Property(xcb_window_t window, const char* name, xcb_atom_t type) {
  auto* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, Atom(name), type, 0, 64), nullptr);
  std::vector<std::uint32_t> values;
  if (reply != nullptr) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    std::free(reply);
  }
  return values;
}

bool IsAbove(xcb_window_t window) {
  const xcb_atom_t above = Atom("_NET_WM_STATE_ABOVE");
  for (std::uint32_t atom : Property(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
    if (atom == above)
      return true;
  }
  return false;
}

xcb_window_t ActiveWindow() {
  const auto values = Property(Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
  return values.empty() ? 0 : values.front();
}

// The window's place on the screen and its size, as the X server has them.
struct Placement {
  int x, y, width, height;
  bool operator==(const Placement&) const = default;
};

Placement PlacementOf(xcb_window_t window) {
  auto* geometry =
      xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
  auto* origin = xcb_translate_coordinates_reply(
      Connection(), xcb_translate_coordinates(Connection(), window, Root(), 0, 0), nullptr);
  const Placement placement{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  std::free(geometry);
  std::free(origin);
  return placement;
}

bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 3000)
      return false;
    QTest::qWait(20);
  }
  return true;
}

TEST(KeepOnTopX11, OnlyTheStackingChanges) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  Form1 form(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget other;
  other.setWindowTitle("Another window");
  other.resize(300, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  const auto monitor = static_cast<xcb_window_t>(form.winId());
  const auto otherId = static_cast<xcb_window_t>(other.winId());
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == otherId; }));
  QTest::qWait(300);  // let the window manager finish placing both
  const Placement before = PlacementOf(monitor);
  std::printf("device pixel ratio %.2f, window %dx%d at %d,%d\n", form.devicePixelRatioF(),
              before.width, before.height, before.x, before.y);
  ASSERT_FALSE(IsAbove(monitor));

  struct Step {
    const char* what;
    Qt::CheckState state;
    bool above;
  };
  const Step steps[] = {{"checked", Qt::Checked, true},
                        {"unchecked", Qt::Unchecked, false},
                        {"greyed counts as checked", Qt::PartiallyChecked, true},
                        {"unchecked again", Qt::Unchecked, false}};
  form.Check1->setTristate(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    form.Check1->setCheckState(step.state);
    emit form.Check1->clicked(step.state != Qt::Unchecked);
    EXPECT_TRUE(WaitFor([&] { return IsAbove(monitor) == step.above; }));
    QTest::qWait(200);
    EXPECT_EQ(static_cast<xcb_window_t>(form.winId()), monitor);
    EXPECT_EQ(PlacementOf(monitor), before);
    EXPECT_EQ(ActiveWindow(), otherId);
  }
}

// The _NET_WM_STATE requests about _NET_WM_STATE_ABOVE sent to the root window, by anyone, as
// a second client sees them: SendEvent delivers them to every client that selects
// SubstructureNotify on the root, not only to the window manager.
class AboveRequests {
 public:
  AboveRequests() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  ~AboveRequests() { xcb_disconnect(connection_); }

  // Requests about `window` seen so far.
  int About(xcb_window_t window) {
    // A round trip, so that whatever was sent before is here.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == Atom("_NET_WM_STATE") &&
            message->data.data32[1] == Atom("_NET_WM_STATE_ABOVE"))
          seen_.push_back(message->window);
      }
      free(event);
    }
    int count = 0;
    for (xcb_window_t seen : seen_)
      count += seen == window ? 1 : 0;
    return count;
  }

 private:
  xcb_connection_t* connection_;
  std::vector<xcb_window_t> seen_;
};

// What another program (wmctrl -b, a pager) or the window manager's own menu asks for: action
// 0 removes, 1 adds, 2 toggles.
void AskWindowManager(xcb_window_t window, std::uint32_t action) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("_NET_WM_STATE");
  event.data.data32[0] = action;
  event.data.data32[1] = Atom("_NET_WM_STATE_ABOVE");
  event.data.data32[3] = 2;  // from a pager
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(Connection());
}

class KeepOnTopFollowX11 : public ::testing::Test {
 protected:
  KeepOnTopFollowX11() : form(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {}) {
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    monitor = static_cast<xcb_window_t>(form.winId());
    QTest::qWait(200);  // let the window manager finish mapping it
  }

  Form1 form;
  xcb_window_t monitor = 0;
  AboveRequests requests;
};

TEST_F(KeepOnTopFollowX11, TheToggleActionOfAnAssistiveToolKeepsTheWindowOnTop) {
  ASSERT_TRUE(form.Check1->isEnabled());
  QAccessibleActionInterface* actions =
      QAccessible::queryAccessibleInterface(form.Check1)->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  struct Step {
    const char* what;
    bool above;
  };
  const Step steps[] = {{"toggled on", true}, {"toggled off", false}, {"on again", true}};
  int sent = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    ++sent;
    EXPECT_EQ(form.Check1->isChecked(), step.above);
    EXPECT_TRUE(WaitFor([&] { return IsAbove(monitor) == step.above; }));
    QTest::qWait(100);                         // time for a request too many
    EXPECT_EQ(requests.About(monitor), sent);  // one request per change, none back
    EXPECT_EQ(form.Check1->isChecked(), step.above);
  }
}

TEST_F(KeepOnTopFollowX11, TheBoxFollowsTheWindowManagerWithoutAskingAgain) {
  struct Step {
    const char* what;
    std::uint32_t action;
    bool above;
  };
  const Step steps[] = {{"added", 1, true},
                        {"added again", 1, true},
                        {"removed", 0, false},
                        {"toggled", 2, true},
                        {"toggled back", 2, false}};
  int sent = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    AskWindowManager(monitor, step.action);
    ++sent;
    EXPECT_TRUE(WaitFor([&] { return IsAbove(monitor) == step.above; }));
    EXPECT_TRUE(WaitFor([&] { return form.Check1->isChecked() == step.above; }));
    QTest::qWait(100);                         // time for a request too many
    EXPECT_EQ(requests.About(monitor), sent);  // only the test's own
    EXPECT_TRUE(IsAbove(monitor) == step.above);
  }
  // After following, the box still asks when it is changed itself.
  AskWindowManager(monitor, 1);
  ASSERT_TRUE(WaitFor([&] { return form.Check1->isChecked(); }));
  form.Check1->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(WaitFor([&] { return !IsAbove(monitor); }));
  EXPECT_EQ(requests.About(monitor), sent + 2);
  EXPECT_FALSE(form.Check1->isChecked());
}

TEST_F(KeepOnTopFollowX11, AGreyedBoxStaysGreyedWhileTheWindowIsAbove) {
  form.Check1->setTristate(true);
  form.Check1->setCheckState(Qt::PartiallyChecked);
  ASSERT_TRUE(WaitFor([&] { return IsAbove(monitor); }));
  QTest::qWait(100);
  EXPECT_EQ(form.Check1->checkState(), Qt::PartiallyChecked);
  AskWindowManager(monitor, 0);
  EXPECT_TRUE(WaitFor([&] { return form.Check1->checkState() == Qt::Unchecked; }));
  EXPECT_EQ(requests.About(monitor), 2);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
