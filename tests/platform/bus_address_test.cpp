// Which texts are D-Bus addresses, as --bus takes them.
#include <gtest/gtest.h>

#include "platform/bus_address.h"

namespace {

// Also used for the bus names further down, where the address member holds a name.
struct AddressCase {
  const char* address;
  bool valid;
};

TEST(IsBusAddress, AcceptsWellFormedAddressesOnly) {
  // Each entry needs a transport, a colon and key=value pairs with neither side empty. Entries are
  // parted by ";" and a single one may trail, but a trailing comma may not. A blank has to be
  // written %20, and "%" needs two hex digits after it, so "%2" and "%zz" fail.
  const AddressCase rows[] = {
      {"unix:path=/run/user/1000/bus", true},
      {"unix:path=/tmp/engine.sock", true},
      {"unix:abstract=/tmp/dbus-ABC123", true},
      {"tcp:host=127.0.0.1,port=4711", true},
      {"tcp:host=engine.example,port=4711,family=ipv4", true},
      {"unix:path=/tmp/with%20space", true},
      {"unix:path=/a;tcp:host=localhost,port=1", true},
      {"unix:path=/a;", true},
      {"", false},
      {"unix", false},
      {"unix:", false},
      {":path=/a", false},
      {"Unix:path=/a", false},
      {"unix:path", false},
      {"unix:=/a", false},
      {"unix:path=", false},
      {"unix:path=/a,", false},
      {"unix:path=/with space", false},
      {"unix:path=/a%2", false},
      {"unix:path=/a%zz", false},
      {"unix:path=/a;;", false},
      {"tcp:host=127.0.0.1:4711", false},
      {"/run/user/1000/bus", false},
  };
  for (const AddressCase& row : rows)
    EXPECT_EQ(platform::IsBusAddress(row.address), row.valid) << '"' << row.address << '"';
}

TEST(IsBusName, AcceptsNamesThatAreAlsoInterfacesAndPaths) {
  // A name needs at least two parts between dots, none empty or starting with a digit. The hyphen
  // is refused because D-Bus interface names and paths do not allow it.
  const AddressCase rows[] = {
      {"ZEB2.OLE", true},   {"org.example.Engine_2", true}, {"ZEB2", false},
      {"ZEB2..OLE", false}, {".ZEB2.OLE", false},           {"ZEB2.OLE.", false},
      {"ZEB2.2OLE", false}, {"ZEB2.O-LE", false},           {"", false},
      {":1.42", false},
  };
  for (const AddressCase& row : rows)
    EXPECT_EQ(platform::IsBusName(row.address), row.valid) << '"' << row.address << '"';
  // The path is the name with each dot turned into a slash and one slash in front.
  EXPECT_EQ(platform::BusObjectPath("ZEB2.OLE"), "/ZEB2/OLE");
}

}  // namespace
