#include "core/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "core/error.h"

namespace core {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The shape of a decimal number, checked before any conversion so that from_chars sees only
// text it reads completely. Returns the decimal exponent of the leading significant digit
// estimate, used to tell an overflow from an underflow.
struct Shape {
  bool negative = false;
  std::string_view body;  // the text without its sign
  long magnitude = 0;     // roughly log10 of the value; > 0 means large
};

bool ParseShape(std::string_view text, Shape& shape) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    shape.negative = text[i] == '-';
    ++i;
  }
  shape.body = text.substr(i);
  long integerDigits = 0;  // significant digits before the point
  long leadingFractionZeros = 0;
  bool seenSignificant = false;
  bool anyDigit = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    anyDigit = true;
    if (text[i] != '0')
      seenSignificant = true;
    if (seenSignificant)
      ++integerDigits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      anyDigit = true;
      if (!seenSignificant) {
        if (text[i] == '0') {
          ++leadingFractionZeros;
        } else {
          seenSignificant = true;
        }
      }
    }
  }
  if (!anyDigit)
    return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    if (i == text.size() || !IsDigit(text[i]))
      return false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (exponent < 100000)
        exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent)
      exponent = -exponent;
  }
  if (i != text.size())
    return false;
  shape.magnitude = (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent;
  return true;
}

}  // namespace

double ReadNumber(std::string_view text) {
  text = TrimBlanks(text);
  Shape shape;
  if (!ParseShape(text, shape))
    throw TypeMismatch();
  double value = 0.0;
  const char* first = shape.body.data();
  const char* last = first + shape.body.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    if (shape.magnitude > 0)
      throw Overflow();
    value = 0.0;
  } else if (error != std::errc() || end != last) {
    throw TypeMismatch();
  }
  return shape.negative ? -value : value;
}

std::string DecimalText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, 15);
  std::string text(buffer.data(), result.ptr);
  // Exponents are written the traditional way, "1E+20"; to_chars already gives at least two
  // exponent digits, as in "1.5E-07".
  if (const std::size_t e = text.find('e'); e != std::string::npos)
    text[e] = 'E';
  return text;
}

}  // namespace core
