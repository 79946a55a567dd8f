#pragma once

#include <vector>

#include "graph/drawing_surface.h"

namespace testsupport {

// A drawing surface for tests: it keeps every operation with its coordinates, in order.
class RecordingSurface : public graph::DrawingSurface {
 public:
  enum class Kind { kClear, kLine, kMoveTo, kLineTo };

  // A Line or LineTo runs from (x1, y1) to (x2, y2); for LineTo the start is the current point
  // at the time of the call. A MoveTo keeps its point in (x2, y2).
  struct Operation {
    Kind kind;
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    core::Colour colour = core::kBlack;
  };

  // The default size is that of the window's picture area.
  explicit RecordingSurface(float width = 2775, float height = 1695)
      : width_(width), height_(height) {}

  float Width() const override { return width_; }
  float Height() const override { return height_; }

  void Clear() override { operations.push_back({Kind::kClear}); }
  void Line(float x1, float y1, float x2, float y2, core::Colour colour) override {
    operations.push_back({Kind::kLine, x1, y1, x2, y2, colour});
  }
  void MoveTo(float x, float y) override {
    operations.push_back({Kind::kMoveTo, x, y, x, y});
    currentX_ = x;
    currentY_ = y;
  }
  void LineTo(float x, float y, core::Colour colour) override {
    operations.push_back({Kind::kLineTo, currentX_, currentY_, x, y, colour});
    currentX_ = x;
    currentY_ = y;
  }

  std::vector<Operation> operations;

 private:
  float width_;
  float height_;
  float currentX_ = 0;
  float currentY_ = 0;
};

}  // namespace testsupport
