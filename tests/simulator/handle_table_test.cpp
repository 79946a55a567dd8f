// Command handles: who may use them, how many one connection may hold, and what frees them.
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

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

enum class Op { kLoad, kDestroy, kLeave };
// Handles 0 and 1 belong to ":1.1", handle 2 to ":1.2".
struct Step {
  Op op;
  const char* caller;
  int handle;
  const char* script = "";
  bool taken = true;  // for a load
};

// Runs `steps` against `table`, checking each load's outcome.
void RunSteps(HandleTable& table, const std::vector<Step>& steps) {
  const std::int32_t handles[] = {table.Create(":1.1").value(), table.Create(":1.1").value(),
                                  table.Create(":1.2").value()};
  for (const Step& step : steps) {
    switch (step.op) {
      case Op::kLoad:
        EXPECT_EQ(table.HasRoom(step.caller, handles[step.handle],
                                MacroScript::Compile(step.script).MemoryCost()),
                  step.taken)
            << step.script;
        EXPECT_EQ(table.Load(step.caller, handles[step.handle], MacroScript::Compile(step.script)),
                  step.taken)
            << step.script;
        break;
      case Op::kDestroy:
        table.Destroy(step.caller, handles[step.handle]);
        break;
      case Op::kLeave:
        table.DropOwner(step.caller);
        break;
    }
  }
}

const std::string kPopulationScript =
    "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next";
const char* const kBig = kPopulationScript.c_str();
const char* const kSmall = "dde: putv 1";

std::size_t CostOf(const char* script) {
  return MacroScript::Compile(script).MemoryCost();
}

// The memory of loaded scripts, over all connections: what a load costs, what gives it back,
// and where the budget ends.
TEST(HandleTableTest, ScriptMemoryStaysWithinTheBudget) {
  const std::size_t big = CostOf(kBig);
  const std::size_t small = CostOf(kSmall);
  const std::size_t refused = CostOf("bogus");
  ASSERT_GT(big, small);
  ASSERT_GT(small, refused);
  struct Case {
    const char* name;
    std::size_t budget;
    std::vector<Step> steps;
    std::size_t memory;  // held afterwards
  };
  const Case cases[] = {
      {"a load counts its script", 10 * big, {{Op::kLoad, ":1.1", 0, kBig}}, big},
      {"a refused script counts its text but no instructions",
       10 * big,
       {{Op::kLoad, ":1.1", 0, "bogus"}},
       refused},
      {"exactly at the budget",
       big + small,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.2", 2, kSmall}},
       big + small},
      {"one byte over the budget",
       big + small - 1,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.2", 2, kSmall, false}},
       big},
      {"the budget is shared by all connections",
       big,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.2", 2, kSmall, false}},
       big},
      {"replacing a script gives back the old one's share",
       big,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.1", 0, kSmall}},
       small},
      {"a full budget still takes a replacement of the same size",
       big,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.1", 0, kBig}},
       big},
      {"a replacement that does not fit leaves the old script",
       big + small,
       {{Op::kLoad, ":1.1", 0, kSmall},
        {Op::kLoad, ":1.1", 1, kBig},
        {Op::kLoad, ":1.1", 0, kBig, false}},
       big + small},
      {"destroying a handle gives back its share",
       big,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kDestroy, ":1.1", 0}, {Op::kLoad, ":1.1", 1, kBig}},
       big},
      {"destroying a handle without a script gives back nothing",
       big,
       {{Op::kLoad, ":1.1", 0, kSmall}, {Op::kDestroy, ":1.1", 1}},
       small},
      {"a connection that leaves gives back its shares",
       big + small,
       {{Op::kLoad, ":1.1", 0, kBig},
        {Op::kLoad, ":1.1", 1, kSmall},
        {Op::kLeave, ":1.1", 0},
        {Op::kLoad, ":1.2", 2, kBig}},
       big},
      {"another connection's handle loads nothing",
       big,
       {{Op::kLoad, ":1.2", 0, kSmall, false}, {Op::kDestroy, ":1.2", 0}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleTable table(1, c.budget, 0);  // no reserves: the budget is all shared
    RunSteps(table, c.steps);
    EXPECT_EQ(table.ScriptMemory(), c.memory);
    EXPECT_LE(table.ScriptMemory(), table.MaxSharedMemory());
  }
}

// Each connection's reserve: what one connection cannot take from another, however full it
// makes the shared part.
TEST(HandleTableTest, EveryConnectionKeepsItsReserve) {
  const std::size_t big = CostOf(kBig);
  const std::size_t small = CostOf(kSmall);
  ASSERT_GT(big, small);
  struct Case {
    const char* name;
    std::size_t shared;
    std::size_t reserve;
    std::vector<Step> steps;
    std::size_t held;  // by the shared part afterwards
  };
  const Case cases[] = {
      {"a connection that filled the shared part leaves another its reserve",
       big - small,
       small,
       {{Op::kLoad, ":1.1", 0, kBig},
        {Op::kLoad, ":1.1", 1, kSmall, false},
        {Op::kLoad, ":1.2", 2, kSmall}},
       big - small},
      {"a reserve serves all handles of its connection",
       0,
       big + small,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLoad, ":1.1", 1, kSmall}, {Op::kLoad, ":1.2", 2, kBig}},
       0},
      {"beyond its reserve a connection draws on the shared part, to the byte",
       big - small,
       small,
       {{Op::kLoad, ":1.2", 2, kBig}, {Op::kLoad, ":1.1", 0, kSmall}},
       big - small},
      {"one byte short",
       big - small - 1,
       small,
       {{Op::kLoad, ":1.2", 2, kBig, false}, {Op::kLoad, ":1.1", 0, kSmall}},
       0},
      {"another connection's unused reserve is not for taking",
       0,
       small,
       {{Op::kLoad, ":1.1", 0, kSmall}, {Op::kLoad, ":1.1", 1, kSmall, false}},
       0},
      {"a connection that leaves gives the shared part back",
       big - small,
       small,
       {{Op::kLoad, ":1.1", 0, kBig}, {Op::kLeave, ":1.1", 0}, {Op::kLoad, ":1.2", 2, kBig}},
       big - small},
      {"destroying a handle gives the shared part back",
       big - small,
       small,
       {{Op::kLoad, ":1.1", 0, kBig},
        {Op::kLoad, ":1.1", 1, kSmall, false},
        {Op::kDestroy, ":1.1", 0},
        {Op::kLoad, ":1.1", 1, kSmall}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleTable table(1, c.shared, c.reserve);
    RunSteps(table, c.steps);
    EXPECT_EQ(table.SharedMemory(), c.held);
    EXPECT_LE(table.SharedMemory(), table.MaxSharedMemory());
  }
}

// With the engine's own figures: one client fills everything it can, from as many connections
// as it likes, and the monitor's two scripts still fit beside it.
TEST(HandleTableTest, AFullMemoryStillTakesTheMonitorsScripts) {
  HandleTable table;
  int hogs = 0;
  std::string hog;
  const auto next = [&] {
    if (hogs == 0 || table.CountOf(hog) == HandleTable::kMaxPerOwner)
      hog = ":1." + std::to_string(100 + hogs++);
    return table.Create(hog).value();
  };
  std::string dense;  // the most instructions for its length
  while (dense.size() + 16 <= 64 * 1024)
    dense += "enum 0 0 0,next,";
  dense.pop_back();
  while (table.Load(hog, next(), MacroScript::Compile(dense))) {
  }
  // The rest, to the byte, with refused texts, which cost their length and a fixed part.
  for (std::size_t length = 64 * 1024; length > 0; length /= 2) {
    std::int32_t handle = next();
    while (table.Load(hog, handle, MacroScript::Compile(std::string(length, 'x'))))
      handle = next();
  }
  ASSERT_LT(table.MaxSharedMemory() - table.SharedMemory(), MacroScript::Compile("x").MemoryCost());

  const std::int32_t time = table.Create(":1.1").value();
  EXPECT_TRUE(table.Load(":1.1", time, MacroScript::Compile("rtar 2 1 66,dde: putv ov00")));
  const std::int32_t population = table.Create(":1.1").value();
  EXPECT_TRUE(table.Load(":1.1", population, MacroScript::Compile(kPopulationScript)));
  EXPECT_LE(table.MemoryOf(":1.1"), HandleTable::kReservePerOwner / 4);
  EXPECT_FALSE(table.Load(hog, next(), MacroScript::Compile("x")));
}

TEST(HandleTableTest, ARefusedLoadKeepsTheScriptThatWasThere) {
  const MacroScript big = MacroScript::Compile("dde: putv 1,dde: putv 2,dde: putv 3");
  HandleTable table(1, big.MemoryCost(), 0);
  const std::int32_t handle = table.Create(":1.1").value();
  const std::int32_t other = table.Create(":1.1").value();
  ASSERT_TRUE(table.Load(":1.1", handle, big));
  ASSERT_FALSE(table.Load(":1.1", other, MacroScript::Compile("dde: putv 4")));
  EXPECT_FALSE(*table.Find(":1.1", other));  // still never loaded
  EXPECT_EQ((*table.Find(":1.1", handle))->Code().size(), 3u);
}

}  // namespace
}  // namespace velmora
