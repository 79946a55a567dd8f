// Automation values into and out of sd-bus messages, on messages made locally: a connection
// over one end of a socket pair is enough to make them, and sealing a message lets it be read.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/dbus/sd_bus_message_values.h"
#include "platform/dbus/sd_bus_ptr.h"
#include "tests/support/error_of.h"

namespace {

using platform::Value;

class SdBusMessageValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_new(&raw), 0);
    bus_.reset(raw);
    ASSERT_GE(sd_bus_set_fd(raw, fds_[0], fds_[0]), 0);
    ASSERT_GE(sd_bus_start(raw), 0);
  }
  void TearDown() override {
    bus_.reset();  // closes fds_[0]
    close(fds_[1]);
  }

  platform::SdMessagePtr NewMessage() {
    sd_bus_message* raw = nullptr;
    EXPECT_GE(sd_bus_message_new_method_call(bus_.get(), &raw, "ZEB2.OLE", "/ZEB2/OLE", "ZEB2.OLE",
                                             "Test"),
              0);
    return platform::SdMessagePtr(raw);
  }

  // Seals the message as if it had been sent, and rewinds it for reading.
  static void SealForReading(sd_bus_message* message) {
    ASSERT_GE(sd_bus_message_seal(message, 1, 0), 0);
    ASSERT_GE(sd_bus_message_rewind(message, true), 0);
  }

  static std::string Signature(sd_bus_message* message) {
    return sd_bus_message_get_signature(message, true);
  }

  int fds_[2] = {-1, -1};
  platform::SdBusPtr bus_;
};

struct ReadCase {
  const char* what;
  std::function<int(sd_bus_message*)> append;
  Value expected;
  std::int32_t error = 0;
};

TEST_F(SdBusMessageValues, ReadsEachD_BusTypeAsTheAutomationValueItStandsFor) {
  const ReadCase rows[] = {
      {"b", [](sd_bus_message* m) { return sd_bus_message_append(m, "b", 1); }, Value{true}},
      {"n", [](sd_bus_message* m) { return sd_bus_message_append(m, "n", std::int16_t{-7}); },
       Value{std::int16_t{-7}}},
      {"y", [](sd_bus_message* m) { return sd_bus_message_append(m, "y", std::uint8_t{200}); },
       Value{std::int32_t{200}}},
      {"q", [](sd_bus_message* m) { return sd_bus_message_append(m, "q", std::uint16_t{65535}); },
       Value{std::int32_t{65535}}},
      {"i", [](sd_bus_message* m) { return sd_bus_message_append(m, "i", std::int32_t{-5}); },
       Value{std::int32_t{-5}}},
      {"small u", [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 7u); },
       Value{std::int32_t{7}}},
      {"u beyond 32 signed bits",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "u", 4000000000u); },
       Value{4000000000.0}},
      {"small negative x",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "x", std::int64_t{-3}); },
       Value{std::int32_t{-3}}},
      {"x below 32 bits",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "x", std::int64_t{-2147483649}); },
       Value{-2147483649.0}},
      {"largest t", [](sd_bus_message* m) { return sd_bus_message_append(m, "t", UINT64_MAX); },
       Value{18446744073709551615.0}},
      {"d", [](sd_bus_message* m) { return sd_bus_message_append(m, "d", 2.5); }, Value{2.5}},
      {"s", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "ov00"); },
       Value{std::string("ov00")}},
      {"empty s", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", ""); },
       Value{std::string()}},
      {"o as its text", [](sd_bus_message* m) { return sd_bus_message_append(m, "o", "/a/b"); },
       Value{std::string("/a/b")}},
      {"g as its text", [](sd_bus_message* m) { return sd_bus_message_append(m, "g", "ai"); },
       Value{std::string("ai")}},
      {"v unwrapped", [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "i", 9); },
       Value{std::int32_t{9}}},
      {"v in v unwrapped",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "v", "s", "x"); },
       Value{std::string("x")}},
      {"array", [](sd_bus_message* m) { return sd_bus_message_append(m, "ai", 1, 5); }, Value{},
       core::kTypeMismatch},
      {"structure", [](sd_bus_message* m) { return sd_bus_message_append(m, "(is)", 1, "a"); },
       Value{}, core::kTypeMismatch},
      {"array in a variant",
       [](sd_bus_message* m) { return sd_bus_message_append(m, "v", "as", 1, "a"); }, Value{},
       core::kTypeMismatch},
      {"dictionary", [](sd_bus_message* m) { return sd_bus_message_append(m, "a{si}", 1, "k", 1); },
       Value{}, core::kTypeMismatch},
  };
  for (const ReadCase& row : rows) {
    SCOPED_TRACE(row.what);
    const auto message = NewMessage();
    ASSERT_GE(row.append(message.get()), 0);
    SealForReading(message.get());
    Value value = std::string("untouched");
    if (row.error != 0) {
      EXPECT_EQ(testsupport::ErrorOf([&] { platform::ReadNextValue(message.get(), value); }),
                row.error);
      continue;
    }
    ASSERT_TRUE(platform::ReadNextValue(message.get(), value));
    EXPECT_EQ(value, row.expected);
    EXPECT_FALSE(platform::ReadNextValue(message.get(), value)) << "one value only";
  }
}

TEST_F(SdBusMessageValues, ValuesComeBackInOrderThenTheEndOfTheMessage) {
  const auto message = NewMessage();
  ASSERT_GE(sd_bus_message_append(message.get(), "bis", 0, 42, "reply"), 0);
  SealForReading(message.get());
  std::vector<Value> values;
  Value value;
  while (platform::ReadNextValue(message.get(), value))
    values.push_back(value);
  EXPECT_EQ(values, (std::vector<Value>{false, std::int32_t{42}, std::string("reply")}));
}

struct AppendCase {
  const char* what;
  Value value;
  const char* signature;  // null: the value does not go into a message
};

TEST_F(SdBusMessageValues, AppendsEachValueWithTheContractsTypeAndReadsItBack) {
  const AppendCase rows[] = {
      {"bool", Value{true}, "b"},
      {"int16", Value{std::int16_t{-2}}, "n"},
      {"int32", Value{std::int32_t{2147483647}}, "i"},
      {"double", Value{0.25}, "d"},
      {"text", Value{std::string("rtar 2 1 66,dde: putv ov00")}, "s"},
      {"text with UTF-8", Value{std::string("gr\xc3\xbc\xc3\x9f")}, "s"},
      {"empty", Value{}, nullptr},
      {"text with a NUL", Value{std::string("a\0b", 3)}, nullptr},
      {"text of invalid UTF-8", Value{std::string("a\xff")}, nullptr},
  };
  for (const AppendCase& row : rows) {
    SCOPED_TRACE(row.what);
    const auto message = NewMessage();
    if (row.signature == nullptr) {
      EXPECT_EQ(testsupport::ErrorOf([&] { platform::AppendValue(message.get(), row.value); }),
                core::kTypeMismatch);
      continue;
    }
    platform::AppendValue(message.get(), row.value);
    EXPECT_EQ(Signature(message.get()), row.signature);
    SealForReading(message.get());
    Value back;
    ASSERT_TRUE(platform::ReadNextValue(message.get(), back));
    EXPECT_EQ(back, row.value);
  }
}

}  // namespace
