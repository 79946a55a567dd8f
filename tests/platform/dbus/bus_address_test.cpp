// Which texts are D-Bus addresses, as --bus takes them.
#include <gtest/gtest.h>

#include "platform/dbus/bus_address.h"

namespace {

// The table of bus names at the end uses this type too, with the name in the address member.
struct AddressCase {
  const char* address;
  bool valid;
};

TEST(IsBusAddress, AcceptsWellFormedAddressesOnly) {
  // The unixexec row has the form RemoteBusAddress produces: "@" and "-" pass unescaped inside a
  // value. A second bare colon does not, so a tcp port has to be a key of its own and not
  // "host:port".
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
      {"unixexec:path=ssh,argv1=-xT,argv2=user@host,argv3=systemd-stdio-bridge", true},
      {"tcp:host=127.0.0.1:4711", false},
      {"/run/user/1000/bus", false},
  };
  for (const AddressCase& row : rows)
    EXPECT_EQ(platform::IsBusAddress(row.address), row.valid) << '"' << row.address << '"';
}

// A user or host that starts with "-" is refused even behind a valid other half, as ssh could take
// it for an option and run a command from it.
TEST(ParseRemoteHost, ReadsUserHostAndPortAndRefusesWhatSshWouldReadAsAnOption) {
  struct Row {
    const char* text;
    const char* user;  // nullptr: refused
    const char* host;
    const char* port;
  };
  // The last "@" ends the user, so "a@b@host" has the user "a@b". One colon starts a port, but
  // several without brackets are an IPv6 address as a whole; with a port it needs brackets, which
  // are then dropped. A port lies between 1 and 65535, and a colon with nothing after it is
  // refused.
  const Row rows[] = {
      {"engine.example", "", "engine.example", ""},
      {"ana@engine.example", "ana", "engine.example", ""},
      {"ana@engine.example:2222", "ana", "engine.example", "2222"},
      {"127.0.0.1:22", "", "127.0.0.1", "22"},
      {"[::1]:2222", "", "::1", "2222"},
      {"::1", "", "::1", ""},
      {"a@b@host", "a@b", "host", ""},
      {"", nullptr, "", ""},
      {"ana@", nullptr, "", ""},
      {"@host", nullptr, "", ""},
      {"-oProxyCommand=touch /tmp/x", nullptr, "", ""},
      {"-host", nullptr, "", ""},
      {"-oProxyCommand=x@host", nullptr, "", ""},
      {"ana@-oProxyCommand=x", nullptr, "", ""},
      {"host name", nullptr, "", ""},
      {"host\n", nullptr, "", ""},
      {"host:", nullptr, "", ""},
      {"host:0", nullptr, "", ""},
      {"host:65536", nullptr, "", ""},
      {"host:22x", nullptr, "", ""},
      {"[::1", nullptr, "", ""},
      {"[::1]x", nullptr, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string why;
    const auto remote = platform::ParseRemoteHost(row.text, why);
    // A refusal must come with a reason for the user, so the text may not stay empty.
    if (row.user == nullptr) {
      EXPECT_FALSE(remote);
      EXPECT_FALSE(why.empty());
      // A refused row has no parsed host to compare, and the checks below would read an empty
      // optional.
      continue;
    }
    // Has to stop the test on failure, since the next lines dereference the result.
    ASSERT_TRUE(remote) << why;
    EXPECT_EQ(remote->user, row.user);
    EXPECT_EQ(remote->host, row.host);
    EXPECT_EQ(remote->port, row.port);
  }
}

// The address runs ssh with the destination after "--", and the bridge with the user's bus;
// every value is escaped, so what the host or user holds cannot end a value or the address.
TEST(RemoteBusAddress, RunsTheBridgeThroughSshWithEveryValueEscaped) {
  struct Row {
    platform::RemoteHost remote;
    const char* address;
  };
  // A port adds two arguments, "-p" and its number, so "--" moves from argv2 to argv4 and all
  // after it move along. User and host are joined with "@", written %40. In the last row
  // "a,b;c=d%" becomes a%2cb%3bc%3dd%25: unescaped, the comma would start a new key and the
  // semicolon a new address.
  const Row rows[] = {
      {{"", "engine", ""},
       "unixexec:path=ssh,argv1=-xT,argv2=--,argv3=engine,argv4=systemd-stdio-bridge,"
       "argv5=--bus-path%3dunix%3apath%3d/run/user/1001/bus"},
      {{"ana", "10.0.0.2", "2222"},
       "unixexec:path=ssh,argv1=-xT,argv2=-p,argv3=2222,argv4=--,argv5=ana%4010.0.0.2,"
       "argv6=systemd-stdio-bridge,argv7=--bus-path%3dunix%3apath%3d/run/user/1001/bus"},
      {{"", "a,b;c=d%", ""},
       "unixexec:path=ssh,argv1=-xT,argv2=--,argv3=a%2cb%3bc%3dd%25,"
       "argv4=systemd-stdio-bridge,argv5=--bus-path%3dunix%3apath%3d/run/user/1001/bus"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.remote.host);
    // The user id goes in as text and picks the bus socket on the remote machine, here
    // /run/user/1001/bus.
    const std::string address = platform::RemoteBusAddress(row.remote, "1001");
    EXPECT_EQ(address, row.address);
    // Ties the two functions together: what is built here must also pass the check that --bus
    // values go through.
    EXPECT_TRUE(platform::IsBusAddress(address));
  }
}

TEST(IsBusName, AcceptsNamesThatAreAlsoInterfacesAndPaths) {
  // Names such as ":1.42", which the bus itself hands out to connections, are refused: the leading
  // colon has no place in an interface name.
  const AddressCase rows[] = {
      {"ZEB2.OLE", true},   {"org.example.Engine_2", true}, {"ZEB2", false},
      {"ZEB2..OLE", false}, {".ZEB2.OLE", false},           {"ZEB2.OLE.", false},
      {"ZEB2.2OLE", false}, {"ZEB2.O-LE", false},           {"", false},
      {":1.42", false},
  };
  for (const AddressCase& row : rows)
    EXPECT_EQ(platform::IsBusName(row.address), row.valid) << '"' << row.address << '"';
  // Dots become slashes, which works because an accepted name has no empty part and no character
  // that a path forbids.
  EXPECT_EQ(platform::BusObjectPath("ZEB2.OLE"), "/ZEB2/OLE");
}

}  // namespace
