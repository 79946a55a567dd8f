// Arbitrary texts through the number reading of sampling::CellValue, and arbitrary doubles through
// its display text. Any crash, sanitizer report or broken property below is a finding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/error.h"
#include "sampling/cell_value.h"

namespace {

void Check(bool property) {
  if (!property)
    std::abort();
}

// Reading a text either gives a finite number or throws type mismatch or overflow.
bool Read(const sampling::CellValue& cell, double& value) {
  try {
    value = cell.ArithmeticValue();
    return true;
  } catch (const core::Error& error) {
    Check(error.Number() == core::kTypeMismatch || error.Number() == core::kOverflow);
    return false;
  }
}

// The display text of a finite number reads back as that number to 15 significant digits.
// Only within a rounding step of the largest double does the display round past the range
// ("1.79769313486232E+308"), and then reading it back is an overflow.
void CheckRoundTrip(double number) {
  const sampling::CellValue shown =
      sampling::CellValue::Text(sampling::CellValue::Number(number).DisplayText());
  try {
    const double back = shown.ArithmeticValue();
    Check(back == number || std::fabs(back - number) <= std::fabs(number) * 1e-14 ||
          std::fabs(back - number) <= std::numeric_limits<double>::denorm_min());
  } catch (const core::Error& error) {
    Check(error.Number() == core::kOverflow && std::fabs(number) > 1.79769313486231e308);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const sampling::CellValue cell = sampling::CellValue::Text(text);
  Check(cell.IsBlank() == text.empty());
  Check(cell.DisplayText() == text);

  double value = 0;
  const bool isNumber = Read(cell, value);
  if (isNumber) {
    Check(std::isfinite(value));
    // Blanks around a number change nothing.
    double padded = 0;
    Check(Read(sampling::CellValue::Text(" " + text + "\t"), padded) && padded == value);
    CheckRoundTrip(value);
    try {
      const std::int32_t rounded = cell.ToInt32();
      Check(std::fabs(static_cast<double>(rounded) - value) <= 0.5);
    } catch (const core::Error& error) {
      Check(error.Number() == core::kOverflow);
      Check(std::fabs(value) >= 2147483647.5);
    }
  }

  // The first eight bytes as a double, whatever they hold (NaN and infinities included).
  if (size >= sizeof(double)) {
    double number;
    std::memcpy(&number, data, sizeof number);
    const sampling::CellValue cellNumber = sampling::CellValue::Number(number);
    Check(!cellNumber.IsBlank());
    (void)cellNumber.DisplayText();
    if (std::isfinite(number))
      CheckRoundTrip(number);
  }
  return 0;
}
