#pragma once

#include <cstdint>
#include <string>

#include "platform/automation.h"

namespace platform {

// Conversions of automation values, with the runtime's rules: numbers round half to even and
// fail with overflow outside the target range; a text is read as a number; a boolean is -1
// for true and 0 for false; an empty value is 0 or the empty text. Anything that does not
// convert throws type mismatch.
std::int32_t ToInt32(const Value& value);
bool ToBool(const Value& value);
std::string ToText(const Value& value);

// Converts `value` to the kind of `like`.
Value ConvertLike(const Value& like, const Value& value);

}  // namespace platform
