#pragma once

#include <systemd/sd-bus.h>

#include "platform/automation.h"

namespace platform {

// Automation values in D-Bus messages, with the engine contract's types: a boolean is "b", a
// 16-bit integer "n", a 32-bit integer "i", a double "d" and a text "s". D-Bus has no empty
// value, and its texts hold neither NUL characters nor invalid UTF-8: such values throw type
// mismatch, and the message is not to be sent (sd-bus refuses a message it failed to extend).
void AppendValue(sd_bus_message* message, const Value& value);

// Reads the message's next value into `value` and returns true; false at the end of the
// message. Integers that fit 32 bits ("y", "q", "i", and "u", "x", "t" when small) become
// 32-bit integers, wider ones doubles; "n" a 16-bit integer; object paths and signatures their
// text; a variant is unwrapped. Anything else (arrays, structures, file descriptors) throws
// type mismatch.
bool ReadNextValue(sd_bus_message* message, Value& value);

}  // namespace platform
