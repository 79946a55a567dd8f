#pragma once

#include "core/colour.h"

namespace graph {

// The picture area the graph is drawn on. Every coordinate and size is in twips (1/1440 inch,
// 15 to a pixel at 96 dots per inch), with (0, 0) at the top-left of the drawing region and y
// growing downwards. Anything drawn outside the surface is cut off, so coordinates may lie
// anywhere, far outside included.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  // The outer size of the surface as its container reports it, border included.
  virtual float Width() const = 0;
  virtual float Height() const = 0;

  // Fills the whole surface with its background colour. The current point is kept.
  virtual void Clear() = 0;
  // A solid line one pixel wide from (x1, y1) to (x2, y2). The current point is kept.
  virtual void Line(float x1, float y1, float x2, float y2, core::Colour colour) = 0;
  // Sets the current point without drawing.
  virtual void MoveTo(float x, float y) = 0;
  // A line like Line() from the current point to (x, y), which then becomes the current point.
  virtual void LineTo(float x, float y, core::Colour colour) = 0;
};

}  // namespace graph
