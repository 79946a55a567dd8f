/*
 * Checks the value layer that automation calls rest on, from single conversions up to creating an
 * object. Values convert between kinds by fixed rules or raise an error number, which ErrorOf
 * catches for comparison. By-reference arguments use such conversions when a result is written
 * back, so the caller's variable keeps its kind. Object creation looks at in-process registrations
 * first and then asks one resolver that is shared by the whole process; a test that sets it must
 * therefore clear it again before it ends.
 */
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/error_of.h"

#include "core/error.h"
#include "platform/automation.h"
#include "platform/value_conversion.h"

namespace {

using testsupport::ErrorOf;

using platform::Argument;
using platform::Value;

// An error of 0 means the conversion must succeed and give the expected value. With any other
// error the expected value is ignored.
struct Int32Case {
  const char* what;
  Value value;
  std::int32_t expected;
  std::int32_t error = 0;
};

TEST(ValueConversion, ToInt32) {
  // True is -1, not 1. Halves go to the even neighbour, so 2.5 gives 2 and "13.5" gives 14. Blanks
  // around a number are accepted, blanks inside are not. An empty value is 0 while empty text is a
  // type mismatch. 2147483648 is one more than 32 signed bits hold, hence the overflow.
  const Int32Case rows[] = {
      {"empty", Value{}, 0},
      {"true", Value{true}, -1},
      {"int16", Value{std::int16_t{-7}}, -7},
      {"int32", Value{std::int32_t{2147483647}}, 2147483647},
      {"double half to even", Value{2.5}, 2},
      {"text", Value{std::string(" 42 ")}, 42},
      {"text fraction", Value{std::string("13.5")}, 14},
      {"text junk", Value{std::string("4 2")}, 0, core::kTypeMismatch},
      {"empty text", Value{std::string()}, 0, core::kTypeMismatch},
      {"too large", Value{2147483648.0}, 0, core::kOverflow},
  };
  for (const Int32Case& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.error == 0) {
      EXPECT_EQ(platform::ToInt32(row.value), row.expected);
    } else {
      EXPECT_EQ(ErrorOf([&] { platform::ToInt32(row.value); }), row.error);
    }
  }
}

// Any number but zero is true. Text must be a word the conversion knows: "True" is, "yes" is a
// type mismatch and not false.
TEST(ValueConversion, ToBoolAndText) {
  EXPECT_TRUE(platform::ToBool(Value{std::int32_t{3}}));
  EXPECT_FALSE(platform::ToBool(Value{0.0}));
  EXPECT_TRUE(platform::ToBool(Value{std::string("True")}));
  EXPECT_EQ(ErrorOf([] { platform::ToBool(Value{std::string("yes")}); }), core::kTypeMismatch);
  EXPECT_EQ(platform::ToText(Value{std::int32_t{-5}}), "-5");
  EXPECT_EQ(platform::ToText(Value{0.25}), "0.25");
  EXPECT_EQ(platform::ToText(Value{}), "");
}

TEST(Argument, ByReferenceReceivesItsFinalValueInItsOwnKind) {
  Value handle = std::int32_t{7};
  Value text = std::string("old");
  Argument byValue = Argument::ByValue(std::int32_t{1});
  Argument handleRef = Argument::ByReference(handle);
  Argument textRef = Argument::ByReference(text);

  byValue.SetFinal(std::int32_t{99});  // a copy: nothing to write back
  // The variable's kind decides, not the result's: the text "12" is stored as the number 12, and
  // below the number 5 as the text "5".
  handleRef.SetFinal(std::string("12"));
  textRef.SetFinal(std::int32_t{5});
  EXPECT_EQ(std::get<std::int32_t>(byValue.Get()), 1);
  EXPECT_EQ(std::get<std::int32_t>(handle), 12);
  EXPECT_EQ(std::get<std::string>(text), "5");

  // A final value that does not fit leaves the variable as it was.
  EXPECT_EQ(ErrorOf([&] { handleRef.SetFinal(std::string("x")); }), core::kTypeMismatch);
  EXPECT_EQ(std::get<std::int32_t>(handle), 12);
}

// Answers each call with the name it was built with, so a test can tell which factory made the
// object.
class Named final : public platform::AutomationObject {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  Value Call(std::string_view, std::span<Argument>) override { return name_; }

 private:
  std::string name_;
};

TEST(CreateObject, InProcessRegistrationsComeBeforeTheResolverAndUnknownNamesFailWith429) {
  int resolved = 0;
  // The resolver captures the local counter by reference, so it must not stay set once this test
  // returns.
  platform::SetOutOfProcessResolver(
      [&resolved](std::string_view name) -> std::unique_ptr<platform::AutomationObject> {
        ++resolved;
        if (name == "Out.There")
          return std::make_unique<Named>("bus");
        // A null pointer means the name is unknown here, which CreateObject turns into its error.
        return nullptr;
      });
  std::array<Argument, 0> none{};
  {
    // The registration lasts until the end of this block. After that the same name goes to the
    // resolver and the answer changes from "local" to "bus".
    platform::ScopedRegistration local("Out.There",
                                       [] { return std::make_unique<Named>("local"); });
    EXPECT_EQ(std::get<std::string>(platform::CreateObject("Out.There")->Call("M", none)), "local");
    // A name found in-process must not reach the resolver at all.
    EXPECT_EQ(resolved, 0);
  }
  EXPECT_EQ(std::get<std::string>(platform::CreateObject("Out.There")->Call("M", none)), "bus");
  EXPECT_EQ(ErrorOf([] { platform::CreateObject("Nowhere"); }), core::kCannotCreateObject);
  // An empty function removes the resolver. The name it knew then fails like an unknown one.
  platform::SetOutOfProcessResolver({});
  EXPECT_EQ(ErrorOf([] { platform::CreateObject("Out.There"); }), core::kCannotCreateObject);
}

}  // namespace
