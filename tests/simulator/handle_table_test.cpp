// Command handles: who may use them, how many one connection may hold, and what frees them.
#include <cstdint>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "simulator/handle_table.h"

namespace velmora {
namespace {

using Access = HandleTable::Access;

TEST(HandleTableTest, OnlyTheOwnerMayUseOrFreeAHandle) {
  HandleTable table;
  const std::int32_t handle = table.Create(":1.1").value();
  const std::int32_t never = handle + 1000;
  struct Case {
    const char* name;
    const char* caller;
    std::int32_t handle;
    Access access;
  };
  const Case cases[] = {
      {"owner", ":1.1", handle, Access::kGranted},
      {"other connection", ":1.2", handle, Access::kForeign},
      {"never handed out", ":1.1", never, Access::kUnknown},
      {"zero", ":1.1", 0, Access::kUnknown},
      {"negative", ":1.1", -handle, Access::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table.Check(c.caller, c.handle), c.access);
    EXPECT_EQ(table.Find(c.caller, c.handle) != nullptr, c.access == Access::kGranted);
  }
  EXPECT_EQ(table.Destroy(":1.2", handle), Access::kForeign);
  EXPECT_EQ(table.Check(":1.1", handle), Access::kGranted);
  EXPECT_EQ(table.Destroy(":1.1", handle), Access::kGranted);
  EXPECT_EQ(table.Destroy(":1.1", handle), Access::kUnknown);
}

TEST(HandleTableTest, BoundIsPerConnection) {
  HandleTable table;
  std::set<std::int32_t> handles;
  for (std::size_t i = 0; i < HandleTable::kMaxPerOwner; ++i) {
    const std::optional<std::int32_t> handle = table.Create(":1.1");
    ASSERT_TRUE(handle);
    EXPECT_GT(*handle, 0);
    handles.insert(*handle);
  }
  EXPECT_EQ(handles.size(), HandleTable::kMaxPerOwner);
  EXPECT_FALSE(table.Create(":1.1"));
  EXPECT_TRUE(table.Create(":1.2"));  // another connection is not held back
  ASSERT_EQ(table.Destroy(":1.1", *handles.begin()), Access::kGranted);
  EXPECT_TRUE(table.Create(":1.1"));
}

TEST(HandleTableTest, DroppingAConnectionFreesExactlyItsHandles) {
  HandleTable table;
  const std::int32_t mine = table.Create(":1.1").value();
  table.Create(":1.1");
  const std::int32_t theirs = table.Create(":1.2").value();
  table.DropOwner(":1.1");
  EXPECT_EQ(table.Check(":1.1", mine), Access::kUnknown);
  EXPECT_EQ(table.CountOf(":1.1"), 0u);
  EXPECT_EQ(table.Check(":1.2", theirs), Access::kGranted);
  EXPECT_EQ(table.Size(), 1u);
  for (std::size_t i = 0; i < HandleTable::kMaxPerOwner; ++i)
    ASSERT_TRUE(table.Create(":1.1"));  // the full bound is back
  table.DropOwner(":1.9");              // unknown connection: nothing happens
  EXPECT_EQ(table.Size(), HandleTable::kMaxPerOwner + 1);
}

TEST(HandleTableTest, HandlesWrapPastTheLargestAndNeverAreZero) {
  HandleTable table(std::numeric_limits<std::int32_t>::max() - 1);
  EXPECT_EQ(table.Create(":1.1"), std::numeric_limits<std::int32_t>::max() - 1);
  EXPECT_EQ(table.Create(":1.1"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(table.Create(":1.1"), 1);
}

TEST(HandleTableTest, ANewHandleHasNoScript) {
  HandleTable table;
  const std::int32_t handle = table.Create(":1.1").value();
  EXPECT_FALSE(table.Find(":1.1", handle)->has_value());
}

}  // namespace
}  // namespace velmora
