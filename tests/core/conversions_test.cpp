#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/error_of.h"

#include "core/error.h"
#include "core/number_text.h"
#include "core/rounding.h"

namespace {

using testsupport::ErrorOf;

struct ReadCase {
  const char* text;
  double value;            // when no error
  std::int32_t error = 0;  // 0: reads as `value`
};

const ReadCase kReadCases[] = {
    {"42", 42},
    {" 42 ", 42},
    {"\t-7\t", -7},
    {"+3", 3},
    {"-0", 0},
    {"2.5", 2.5},
    {"5.", 5},
    {".5", 0.5},
    {"-.25", -0.25},
    {"1e3", 1000},
    {"1E+3", 1000},
    {"2.5e-1", 0.25},
    {"007", 7},
    {"1e-400", 0},
    {"", 0, core::kTypeMismatch},
    {"   ", 0, core::kTypeMismatch},
    {"abc", 0, core::kTypeMismatch},
    {"4 2", 0, core::kTypeMismatch},
    {"42x", 0, core::kTypeMismatch},
    {".", 0, core::kTypeMismatch},
    {"+", 0, core::kTypeMismatch},
    {"--1", 0, core::kTypeMismatch},
    {"1e", 0, core::kTypeMismatch},
    {"1e+", 0, core::kTypeMismatch},
    {"e5", 0, core::kTypeMismatch},
    {"1,5", 0, core::kTypeMismatch},
    {"1 000", 0, core::kTypeMismatch},
    {"0x10", 0, core::kTypeMismatch},
    {"inf", 0, core::kTypeMismatch},
    {"nan", 0, core::kTypeMismatch},
    {"1e400", 0, core::kOverflow},
    {"-1e400", 0, core::kOverflow},
};

TEST(ReadNumber, Table) {
  for (const ReadCase& row : kReadCases) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\"");
    if (row.error == 0) {
      EXPECT_DOUBLE_EQ(core::ReadNumber(row.text), row.value);
    } else {
      EXPECT_EQ(ErrorOf([&] { core::ReadNumber(row.text); }), row.error);
    }
  }
}

// Compiles a German locale (decimal comma) into a folder of the test's own, so the test does
// not depend on the locales a machine happens to have generated.
bool UseGermanLocale() {
  char folder[] = "/tmp/tavrel-locale-XXXXXX";
  if (mkdtemp(folder) == nullptr)
    return false;
  const std::string command =
      std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return false;
  setenv("LOCPATH", folder, 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(ReadNumber, IgnoresTheUsersLocale) {
  ASSERT_TRUE(UseGermanLocale());
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_DOUBLE_EQ(core::ReadNumber("2.5"), 2.5);
  EXPECT_EQ(ErrorOf([] { core::ReadNumber("2,5"); }), core::kTypeMismatch);
  EXPECT_EQ(core::DecimalText(2.5), "2.5");
  EXPECT_EQ(core::DecimalText(1e20), "1E+20");
  std::setlocale(LC_ALL, "C");
}

struct RoundCase {
  double value;
  std::int32_t to32;  // expected when error32 == 0
  std::int32_t error32 = 0;
  std::int32_t error16 = 0;
};

const RoundCase kRoundCases[] = {
    {12.5, 12},
    {13.5, 14},
    {-2.5, -2},
    {-3.5, -4},
    {0.5, 0},
    {1.5, 2},
    {37.5, 38},
    {38.5, 38},
    {2.4999, 2},
    {2.5001, 3},
    {-0.4, 0},
    {32767.0, 32767},
    {32767.5, 32768, 0, core::kOverflow},
    {-32768.0, -32768},
    {-32768.5, -32768},
    {-32768.6, -32769, 0, core::kOverflow},
    {2147483647.0, 2147483647, 0, core::kOverflow},
    {2147483647.4, 2147483647, 0, core::kOverflow},
    {2147483647.5, 0, core::kOverflow, core::kOverflow},
    {2147483648.0, 0, core::kOverflow, core::kOverflow},
    {-2147483648.0, std::numeric_limits<std::int32_t>::min(), 0, core::kOverflow},
    {-2147483648.5, std::numeric_limits<std::int32_t>::min(), 0, core::kOverflow},
    {-2147483649.0, 0, core::kOverflow, core::kOverflow},
    {std::numeric_limits<double>::infinity(), 0, core::kOverflow, core::kOverflow},
    {std::nan(""), 0, core::kOverflow, core::kOverflow},
};

TEST(Rounding, Table) {
  for (const RoundCase& row : kRoundCases) {
    SCOPED_TRACE("value " + std::to_string(row.value));
    if (row.error32 == 0) {
      EXPECT_EQ(core::RoundToInt32(row.value), row.to32);
    } else {
      EXPECT_EQ(ErrorOf([&] { core::RoundToInt32(row.value); }), row.error32);
    }
    if (row.error16 == 0) {
      EXPECT_EQ(core::RoundToInt16(row.value), row.to32);
    } else {
      EXPECT_EQ(ErrorOf([&] { core::RoundToInt16(row.value); }), row.error16);
    }
  }
}

struct TextCase {
  double value;
  const char* text;
};

const TextCase kTextCases[] = {
    {0, "0"},
    {-0.0, "0"},
    {42, "42"},
    {-42, "-42"},
    {123456789012345, "123456789012345"},
    {-999999999999999, "-999999999999999"},
    {1e15, "1E+15"},
    {1e20, "1E+20"},
    {0.5, "0.5"},
    {-2.25, "-2.25"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {123456.789, "123456.789"},
    {1.5e-7, "1.5E-07"},
};

TEST(DecimalText, Table) {
  for (const TextCase& row : kTextCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(core::DecimalText(row.value), row.text);
  }
}

}  // namespace
