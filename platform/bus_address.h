#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether `address` is a well-formed D-Bus address, such as "unix:path=/run/user/1000/bus" or
// "tcp:host=127.0.0.1,port=4711": one or more entries separated by ";", each a transport name
// of lower-case letters, digits and "-", a ":", and "key=value" pairs separated by ",". Keys
// are non-empty, and a value holds only the characters D-Bus leaves unescaped
// (-0-9A-Za-z_/.\*) and "%XX" escapes; at least one pair is needed. Whether anything answers
// at that address is not checked.
bool IsBusAddress(std::string_view address);

// `value` written as a value of a D-Bus address: every byte but -0-9A-Za-z_/.\* as "%XX".
std::string EscapeBusValue(std::string_view value);

// Whether `name` (an automation class name) serves as a bus name, an interface name and, dots
// made slashes, an object path: two or more elements separated by ".", each of letters,
// digits and "_", not starting with a digit; 255 characters at most.
bool IsBusName(std::string_view name);

// The object path of an automation class name on the bus: "ZEB2.OLE" -> "/ZEB2/OLE".
std::string BusObjectPath(std::string_view name);

}  // namespace platform
