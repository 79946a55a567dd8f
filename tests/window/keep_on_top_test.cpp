#include <gtest/gtest.h>

#include "window/keep_on_top.h"
#include "window/module1.h"

namespace {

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

}  // namespace
