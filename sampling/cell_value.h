#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace sampling {

// The loosely typed value of a table cell: empty, a text, or a number (a double).
//
//   rule                      empty        text                       number
//   blank                     yes          when it has no characters  never
//   value in + and -          0            read as a number           itself
//   32-bit integer            0            read, then rounded         rounded half to even
//   display text              ""           the text itself            decimal text
//
// Reading a text as a number, rounding and decimal text follow core/number_text.h and
// core/rounding.h: a text that is not a number throws type mismatch; a value outside the
// 32-bit range throws overflow.
class CellValue {
 public:
  CellValue() = default;  // empty
  static CellValue Text(std::string text);
  static CellValue Number(double number);

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }
  bool IsNumber() const { return std::holds_alternative<double>(value_); }

  bool IsBlank() const;
  double ArithmeticValue() const;
  std::int32_t ToInt32() const;
  std::string DisplayText() const;

  bool operator==(const CellValue&) const = default;

 private:
  std::variant<std::monostate, std::string, double> value_;
};

// Addition and subtraction give a number; a text side is read as a number first.
CellValue operator+(const CellValue& a, const CellValue& b);
CellValue operator-(const CellValue& a, const CellValue& b);

}  // namespace sampling
