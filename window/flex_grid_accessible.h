#pragma once

namespace window {

class FlexGridWidget;

// The grid as assistive tools see it (AT-SPI through Qt's bridge): a table of 12 rows by 3
// columns whose column headers are the heading row's cells, so that table row r is grid row
// r + 1. Its 39 children are the cells, heading row first, each at index row * 3 + column of
// the grid. A cell's name is its text as drawn. The chosen cell is the table's one selected
// cell, and the focused one while the grid has the focus.
//
// Installed once for every FlexGridWidget; the widget calls it from its constructor.
void InstallFlexGridAccessible();

// Tell assistive tools that a cell shows a new text, that the chosen cell moved from
// (oldRow, oldColumn), or that the grid took the focus (the chosen cell is announced as
// focused after Qt has announced the grid). Each does nothing, at the cost of one check, while
// no assistive tool is active.
void AnnounceCellText(FlexGridWidget& grid, int row, int column);
void AnnounceChosenCell(FlexGridWidget& grid, int oldRow, int oldColumn);
void AnnounceFocusedCell(FlexGridWidget& grid);

}  // namespace window
