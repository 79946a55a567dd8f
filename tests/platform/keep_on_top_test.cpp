#include <gtest/gtest.h>

#include "platform/keep_on_top.h"
#include "platform/module1.h"

namespace {

using namespace platform;

TEST(KeepOnTop, AnyValueButZeroKeepsTheWindowOnTop) {
  struct Row {
    int value;
    int stacking;
  };
  const Row rows[] = {{0, Module1::HWND_NOTOPMOST},
                      {1, Module1::HWND_TOPMOST},
                      {2, Module1::HWND_TOPMOST},
                      {-1, Module1::HWND_TOPMOST}};
  for (const Row& row : rows)
    EXPECT_EQ(StackingFor(row.value), row.stacking) << row.value;
}

TEST(KeepOnTop, TheRectangleIsConvertedAtTheDisplaysOwnRatio) {
  struct Row {
    const char* what;
    Rect twips;
    double twipsPerPixel;
    PixelRect pixels;
  };
  const Row rows[] = {
      // 120 dots per inch: 12 twips a pixel. At that ratio the window keeps its place and size;
      // the fixed 15 would have moved it to (120, 48) and shrunk it to 168 x 420.
      {"120 dpi", {1800, 720, 2520, 6300}, 12, {150, 60, 210, 525}},
      {"fixed 15 at 120 dpi", {1800, 720, 2520, 6300}, 15, {120, 48, 168, 420}},
      {"halves to even", {562.5, 577.5, 15, 7.5}, 15, {38, 38, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(TwipsToPixels(row.twips, row.twipsPerPixel), row.pixels);
  }
}

TEST(KeepOnTop, IsOfferedOnlyWhereAWindowManagerListsTheAboveState) {
  constexpr std::uint32_t kAbove = 300;
  struct Row {
    const char* what;
    WindowManagerFacts facts;
    KeepOnTopSupport support;
  };
  const Row rows[] = {
      {"no X11", {false, false, {}, 0}, KeepOnTopSupport::kNoX11},
      {"no X11, whatever else is said", {false, true, {kAbove}, kAbove}, KeepOnTopSupport::kNoX11},
      {"X11 without a window manager",
       {true, false, {kAbove}, kAbove},
       KeepOnTopSupport::kNoWindowManager},
      {"a window manager without ABOVE",
       {true, true, {100, 200, 301}, kAbove},
       KeepOnTopSupport::kNoAboveState},
      {"a window manager that lists nothing",
       {true, true, {}, kAbove},
       KeepOnTopSupport::kNoAboveState},
      {"the ABOVE atom unknown", {true, true, {0, 100}, 0}, KeepOnTopSupport::kNoAboveState},
      {"ABOVE listed last", {true, true, {100, 200, kAbove}, kAbove}, KeepOnTopSupport::kAvailable},
      {"ABOVE listed alone", {true, true, {kAbove}, kAbove}, KeepOnTopSupport::kAvailable},
  };
  for (const Row& row : rows)
    EXPECT_EQ(KeepOnTopSupportFrom(row.facts), row.support) << row.what;
}

}  // namespace
