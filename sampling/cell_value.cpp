#include "sampling/cell_value.h"

#include <cmath>
#include <utility>

#include "core/error.h"
#include "core/number_text.h"
#include "core/rounding.h"

namespace sampling {

namespace {

// Double arithmetic that leaves the range of a double is an overflow, as in the runtime.
CellValue Checked(double result) {
  if (!std::isfinite(result))
    throw core::Overflow();
  return CellValue::Number(result);
}

}  // namespace

CellValue CellValue::Text(std::string text) {
  CellValue cell;
  cell.value_ = std::move(text);
  return cell;
}

CellValue CellValue::Number(double number) {
  CellValue cell;
  cell.value_ = number;
  return cell;
}

bool CellValue::IsBlank() const {
  if (IsEmpty())
    return true;
  if (const std::string* text = std::get_if<std::string>(&value_))
    return text->empty();
  return false;
}

double CellValue::ArithmeticValue() const {
  if (const double* number = std::get_if<double>(&value_))
    return *number;
  if (const std::string* text = std::get_if<std::string>(&value_))
    return core::ReadNumber(*text);
  return 0.0;
}

std::int32_t CellValue::ToInt32() const {
  return core::RoundToInt32(ArithmeticValue());
}

std::string CellValue::DisplayText() const {
  if (const double* number = std::get_if<double>(&value_))
    return core::DecimalText(*number);
  if (const std::string* text = std::get_if<std::string>(&value_))
    return *text;
  return {};
}

CellValue operator+(const CellValue& a, const CellValue& b) {
  return Checked(a.ArithmeticValue() + b.ArithmeticValue());
}

CellValue operator-(const CellValue& a, const CellValue& b) {
  return Checked(a.ArithmeticValue() - b.ArithmeticValue());
}

}  // namespace sampling
