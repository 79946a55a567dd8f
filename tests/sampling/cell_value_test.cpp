#include "sampling/cell_value.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/error_of.h"

namespace {

using testsupport::ErrorOf;

// One kind of value against the four rules. An error of 0 means the rule gives a value.
struct RuleCase {
  const char* what;
  sampling::CellValue value;
  bool blank;
  double arithmetic;
  std::int32_t arithmeticError;
  std::int32_t int32;
  std::int32_t int32Error;
  const char* display;
};

TEST(CellValue, KindsAgainstRules) {
  const std::int32_t ok = 0;
  const std::int32_t mismatch = core::kTypeMismatch;
  const std::int32_t overflow = core::kOverflow;
  const RuleCase rows[] = {
      {"empty", sampling::CellValue(), true, 0, ok, 0, ok, ""},
      {"empty text", sampling::CellValue::Text(""), true, 0, mismatch, 0, mismatch, ""},
      {"blanks only are not blank", sampling::CellValue::Text("  "), false, 0, mismatch, 0,
       mismatch, "  "},
      {"whole text", sampling::CellValue::Text("42"), false, 42, ok, 42, ok, "42"},
      {"blanks kept in the text", sampling::CellValue::Text(" 12.5 "), false, 12.5, ok, 12, ok,
       " 12.5 "},
      {"text half to even up", sampling::CellValue::Text("13.5"), false, 13.5, ok, 14, ok, "13.5"},
      {"signed exponent text", sampling::CellValue::Text("-1.5e3"), false, -1500, ok, -1500, ok,
       "-1.5e3"},
      {"inner blank", sampling::CellValue::Text("4 2"), false, 0, mismatch, 0, mismatch, "4 2"},
      {"word", sampling::CellValue::Text("abc"), false, 0, mismatch, 0, mismatch, "abc"},
      {"text beyond a double", sampling::CellValue::Text("1e400"), false, 0, overflow, 0, overflow,
       "1e400"},
      {"text beyond 32 bits", sampling::CellValue::Text("2147483648"), false, 2147483648.0, ok, 0,
       overflow, "2147483648"},
      {"zero", sampling::CellValue::Number(0), false, 0, ok, 0, ok, "0"},
      {"negative zero", sampling::CellValue::Number(-0.0), false, 0, ok, 0, ok, "0"},
      {"half to even down", sampling::CellValue::Number(2.5), false, 2.5, ok, 2, ok, "2.5"},
      {"negative half", sampling::CellValue::Number(-2.5), false, -2.5, ok, -2, ok, "-2.5"},
      {"largest 32-bit", sampling::CellValue::Number(2147483647), false, 2147483647, ok, 2147483647,
       ok, "2147483647"},
      {"rounds past 32 bits", sampling::CellValue::Number(2147483647.5), false, 2147483647.5, ok, 0,
       overflow, "2147483647.5"},
      {"smallest 32-bit", sampling::CellValue::Number(-2147483648.0), false, -2147483648.0, ok,
       -2147483647 - 1, ok, "-2147483648"},
      {"15 digits", sampling::CellValue::Number(123456789012345), false, 123456789012345, ok, 0,
       overflow, "123456789012345"},
      {"16 digits", sampling::CellValue::Number(1e15), false, 1e15, ok, 0, overflow, "1E+15"},
      {"fraction", sampling::CellValue::Number(0.1), false, 0.1, ok, 0, ok, "0.1"},
      {"small", sampling::CellValue::Number(-1.5e-7), false, -1.5e-7, ok, 0, ok, "-1.5E-07"},
      {"fifteen significant digits", sampling::CellValue::Number(2.0 / 3.0), false, 2.0 / 3.0, ok,
       1, ok, "0.666666666666667"},
  };
  for (const RuleCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.value.IsBlank(), row.blank);
    EXPECT_EQ(row.value.DisplayText(), row.display);
    if (row.arithmeticError == ok) {
      EXPECT_EQ(row.value.ArithmeticValue(), row.arithmetic);
    } else {
      EXPECT_EQ(ErrorOf([&] { row.value.ArithmeticValue(); }), row.arithmeticError);
    }
    if (row.int32Error == ok) {
      EXPECT_EQ(row.value.ToInt32(), row.int32);
    } else {
      EXPECT_EQ(ErrorOf([&] { row.value.ToInt32(); }), row.int32Error);
    }
  }
}

struct ArithmeticCase {
  const char* what;
  sampling::CellValue a;
  char op;
  sampling::CellValue b;
  double result;
  std::int32_t error;
};

TEST(CellValue, AdditionAndSubtractionGiveNumbers) {
  const ArithmeticCase rows[] = {
      {"empty counts as 0", sampling::CellValue(), '+', sampling::CellValue::Number(3), 3, 0},
      {"age from a birth text", sampling::CellValue::Number(100), '-',
       sampling::CellValue::Text("90"), 10, 0},
      {"born later", sampling::CellValue::Number(100), '-', sampling::CellValue::Text(" 105 "), -5,
       0},
      {"total of text", sampling::CellValue::Number(0), '+', sampling::CellValue::Text("2.25"),
       2.25, 0},
      {"text not a number", sampling::CellValue::Number(1), '+', sampling::CellValue::Text("x"), 0,
       core::kTypeMismatch},
      {"empty text is not a number", sampling::CellValue::Number(1), '+',
       sampling::CellValue::Text(""), 0, core::kTypeMismatch},
      {"beyond a double", sampling::CellValue::Number(1e308), '+',
       sampling::CellValue::Number(1e308), 0, core::kOverflow},
  };
  for (const ArithmeticCase& row : rows) {
    SCOPED_TRACE(row.what);
    const auto apply = [&] { return row.op == '+' ? row.a + row.b : row.a - row.b; };
    if (row.error == 0) {
      const sampling::CellValue result = apply();
      EXPECT_TRUE(result.IsNumber());
      EXPECT_EQ(result.ArithmeticValue(), row.result);
    } else {
      EXPECT_EQ(ErrorOf(apply), row.error);
    }
  }
}

}  // namespace
