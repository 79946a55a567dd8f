// Keep-on-top on a real X server with a window manager (run under scripts/session.sh --x11, also at
// 120 dpi): checking Check1 while another window is active makes the window manager keep the
// monitor above, and changes nothing else: not its window, place or size, nor which window
// is active.
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/manual_interval_timer.h"
#include "window/main_window.h"

namespace {

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t Root() {
  return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

xcb_atom_t Atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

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
  Form1 form(std::make_unique<platform::ManualIntervalTimer>(), [](int) {});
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
