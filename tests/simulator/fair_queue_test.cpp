// The order in which the engine serves the waiting calls of many connections.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulator/fair_queue.h"

namespace velmora {
namespace {

// Runs `steps` against a fresh queue and tells what the pops gave, separated by blanks. A step
// "a1" pushes the item "a1" for owner "a" (the first letter is the owner), "-" pops, and "!a"
// drops owner a. A pop that finds nothing gives "none".
std::string Popped(const std::string& steps) {
  FairQueue<std::string> queue;
  std::istringstream words(steps);
  std::string word;
  std::string popped;
  while (words >> word) {
    if (word == "-") {
      const std::optional<std::string> item = queue.Pop();
      popped += (popped.empty() ? "" : " ") + item.value_or("none");
    } else if (word[0] == '!') {
      queue.DropOwner(word.substr(1));
    } else {
      queue.Push(word.substr(0, 1), word);
    }
  }
  return popped;
}

TEST(FairQueueTest, OwnersTakeTurnsEachInItsOwnOrder) {
  struct Case {
    const char* name;
    const char* steps;
    const char* popped;
  };
  const Case cases[] = {
      {"nothing waits", "-", "none"},
      {"one owner keeps its order", "a1 a2 a3 - - - -", "a1 a2 a3 none"},
      {"two owners alternate", "a1 a2 a3 b1 b2 - - - - -", "a1 b1 a2 b2 a3"},
      {"a flood does not hold back a late single item", "a1 a2 a3 a4 a5 - b1 - - - - -",
       "a1 b1 a2 a3 a4 a5"},
      {"a newcomer waits behind those already waiting", "a1 a2 b1 b2 - c1 - - - -",
       "a1 b1 c1 a2 b2"},
      {"an owner that ran dry joins again at the end", "a1 b1 b2 - - a2 - -", "a1 b1 a2 b2"},
      {"pops between pushes", "a1 - a2 - b1 a3 - - -", "a1 a2 b1 a3 none"},
      {"dropping an owner forgets its items", "a1 a2 b1 b2 - !a - - -", "a1 b1 b2 none"},
      {"dropping the owner served last skips nobody", "a1 a2 b1 c1 - !a - - -", "a1 b1 c1 none"},
      {"dropping a waiting owner keeps the turn", "a1 a2 b1 c1 - !b - - -", "a1 c1 a2 none"},
      {"a dropped owner may come back", "a1 !a a2 -", "a2"},
      {"dropping an unknown owner changes nothing", "a1 !z - -", "a1 none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Popped(c.steps), c.popped);
  }
}

TEST(FairQueueTest, CountsWhatEachOwnerHasWaiting) {
  FairQueue<int> queue;
  EXPECT_TRUE(queue.Empty());
  queue.Push("a", 1);
  queue.Push("a", 2);
  queue.Push("b", 3);
  EXPECT_EQ(queue.CountOf("a"), 2u);
  EXPECT_EQ(queue.CountOf("b"), 1u);
  EXPECT_EQ(queue.CountOf("c"), 0u);
  queue.Pop();
  queue.Pop();
  EXPECT_EQ(queue.CountOf("a"), 1u);
  EXPECT_EQ(queue.CountOf("b"), 0u);
  EXPECT_FALSE(queue.Empty());
  queue.DropOwner("a");
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace velmora
