#pragma once

#include <string>
#include <string_view>

namespace core {

// Reads a number from text, independent of the user's locale. Blanks (spaces and tabs) before
// and after are ignored; what is left must be an optional sign, decimal digits with an
// optional fraction ("5", "5.", ".5", "5.25"), and an optional exponent ("e-3", "E+07").
// Anything else, the empty text included, throws a type-mismatch error; a magnitude beyond
// the range of a double throws an overflow error, one too small to represent reads as 0.
double ReadNumber(std::string_view text);

// Decimal text of a number: a whole number of up to 15 digits shows as its digits, with a
// leading minus when negative and nothing else; any other number with up to 15 significant
// digits ("0.1", "1E+20", "1.5E-07"). The decimal separator is always ".".
std::string DecimalText(double value);

}  // namespace core
