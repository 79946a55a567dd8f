#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "sampling/population_table.h"
#include "tests/support/error_of.h"

namespace {

using sampling::ReadingsTable;
using sampling::SplitResult;
using testsupport::ErrorOf;

// The reply "1|2|...|n", with a separator after the last field when `trailing`.
std::string Fields(int count, bool trailing) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    text += std::to_string(k);
    if (k < count || trailing)
      text += '|';
  }
  return text;
}

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> fields;
  for (int k = 1; k <= count; ++k)
    fields.push_back(std::to_string(k));
  return fields;
}

struct SplitCase {
  const char* what;
  std::string reply;
  std::vector<std::string> cells;  // row by row; every later cell holds the empty text
  std::string left;                // what remains of the text
};

TEST(SplitResult, ReplyShapes) {
  const SplitCase rows[] = {
      {"empty reply", "", {}, ""},
      {"a single separator", "|", {}, ""},
      {"four individuals", Fields(12, true), Numbered(12), ""},
      {"four individuals, no final separator", Fields(12, false), Numbered(12), ""},
      {"exactly ten", Fields(30, true), Numbered(30), ""},
      {"twelve individuals", Fields(36, true), Numbered(30), "31|32|33|34|35|36|"},
      {"twelve, no final separator", Fields(36, false), Numbered(30), "31|32|33|34|35|36"},
      {"a field after the thirtieth separator", Fields(30, true) + "tail", Numbered(30), "tail"},
      {"empty fields", "a||b|", {"a", "", "b"}, ""},
      {"leading separator", "|a", {"", "a"}, ""},
      {"only separators", "|||", {}, ""},
      {"blanks around numbers", " 1 |2 | 3", {" 1 ", "2 ", " 3"}, ""},
      {"text is data", "<b>x</b>|\t|ü", {"<b>x</b>", "\t", "ü"}, ""},
  };
  for (const SplitCase& row : rows) {
    SCOPED_TRACE(row.what);
    ReadingsTable table;
    table[9][2] = sampling::CellValue::Number(1);  // an earlier sample's value is overwritten
    std::string_view text = row.reply;
    SplitResult(text, table, 10, 3);
    for (int k = 0; k < 30; ++k) {
      const sampling::CellValue& cell = table[k / 3][k % 3];
      const std::string expected = k < static_cast<int>(row.cells.size()) ? row.cells[k] : "";
      EXPECT_EQ(cell, sampling::CellValue::Text(expected)) << "cell " << k;
    }
    EXPECT_EQ(text, row.left);
    // What is left is a view of the end of the caller's text, not a copy.
    EXPECT_EQ(text.data() + text.size(), row.reply.data() + row.reply.size());
  }
}

TEST(SplitResult, SmallerCountsWriteOnlyTheirCells) {
  ReadingsTable table;
  table[0][2] = sampling::CellValue::Number(7);
  table[2][0] = sampling::CellValue::Number(8);
  std::string_view text = "a|b|c|d|e";
  SplitResult(text, table, 2, 2);
  EXPECT_EQ(table[0][0], sampling::CellValue::Text("a"));
  EXPECT_EQ(table[0][1], sampling::CellValue::Text("b"));
  EXPECT_EQ(table[1][0], sampling::CellValue::Text("c"));
  EXPECT_EQ(table[1][1], sampling::CellValue::Text("d"));
  EXPECT_EQ(table[0][2], sampling::CellValue::Number(7));
  EXPECT_EQ(table[2][0], sampling::CellValue::Number(8));
  EXPECT_EQ(text, "e");
}

TEST(SplitResult, CountsBeyondTheTableAreRejectedBeforeAnyWrite) {
  const struct {
    const char* what;
    int rows;
    int columns;
  } rows[] = {
      {"eleven rows", 11, 3},
      {"four columns", 10, 4},
      {"negative rows", -1, 3},
      {"negative columns", 10, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ReadingsTable table;
    std::string_view text = "1|2|3";
    EXPECT_EQ(ErrorOf([&] { SplitResult(text, table, row.rows, row.columns); }),
              core::kInvalidArgument);
    EXPECT_EQ(text, "1|2|3");
    EXPECT_TRUE(table[0][0].IsEmpty());
  }
}

}  // namespace
