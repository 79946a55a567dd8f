// The order in which the engine serves the waiting calls of many connections.
#include <chrono>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulator/fair_queue.h"

namespace velmora {
namespace {

using Queue = FairQueue<std::string>;

// A cost in milliseconds, fractions allowed.
Queue::Cost Milliseconds(const std::string& text) {
  return std::chrono::duration_cast<Queue::Cost>(
      std::chrono::duration<double, std::milli>(std::stod(text)));
}

// Runs `steps` against a fresh queue and tells what the pops gave, separated by blanks. A step
// "a1" pushes the item "a1" for owner "a" (the first letter is the owner), whose work will cost
// 1 ms, as much as a newcomer's is taken to; "a1:0.1" one that will cost 0.1 ms. "-" pops and
// charges the item's cost to its owner,
// "$a:5" charges owner a 5 ms of work done outside the queue, and "!a" drops owner a. A pop that
// finds nothing gives "none".
std::string Popped(const std::string& steps) {
  Queue queue;
  std::istringstream words(steps);
  std::string word;
  std::string popped;
  while (words >> word) {
    const std::size_t colon = word.find(':');
    const std::string name = word.substr(0, colon);
    const std::string cost = colon == std::string::npos ? "1" : word.substr(colon + 1);
    if (word == "-") {
      const std::optional<std::string> item = queue.Pop();
      popped += (popped.empty() ? "" : " ") + (item ? item->substr(0, item->find(':')) : "none");
      if (item) {
        const std::size_t itemColon = item->find(':');
        queue.ChargePopped(
            item->substr(0, 1),
            Milliseconds(itemColon == std::string::npos ? "1" : item->substr(itemColon + 1)));
      }
    } else if (word[0] == '!') {
      queue.DropOwner(word.substr(1));
    } else if (word[0] == '$') {
      queue.Charge(name.substr(1), Milliseconds(cost));
    } else {
      queue.Push(word.substr(0, 1), word);
    }
  }
  return popped;
}

TEST(FairQueueTest, OwnersShareTheWorkEachInItsOwnOrder) {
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
      {"an owner that ran dry keeps its place", "a1 b1 b2 - - a2 - -", "a1 b1 b2 a2"},
      {"pops between pushes", "a1 - a2 - b1 a3 - - -", "a1 a2 b1 a3 none"},
      {"dropping an owner forgets its items", "a1 a2 b1 b2 - !a - - -", "a1 b1 b2 none"},
      {"dropping the owner served last skips nobody", "a1 a2 b1 c1 - !a - - -", "a1 b1 c1 none"},
      {"dropping a waiting owner keeps the turn", "a1 a2 b1 c1 - !b - - -", "a1 c1 a2 none"},
      {"a dropped owner may come back", "a1 !a a2 -", "a2"},
      {"dropping an unknown owner changes nothing", "a1 !z - -", "a1 none"},
      // By work, not by turns.
      {"an owner whose items cost a fifth gets five turns for one",
       "a1:0.2 a2:0.2 a3:0.2 a4:0.2 a5:0.2 a6:0.2 a7:0.2 b1 b2 - - - - - - - - -",
       "a1 a2 a3 a4 a5 b1 a6 a7 b2"},
      {"an owner that asks little is served next, however many flood",
       "m1:0.1 - a1:30 b1:30 c1:30 d1:30 - - - - a2:30 b2:30 c2:30 d2:30 m2:0.1 - - "
       "m3:0.1 - - - - -",
       "m1 a1 b1 c1 d1 m2 a2 m3 b2 c2 d2 none"},
      {"a newcomer goes behind an owner known to ask little",
       "m1:0.1 - a1:30 - a2:30 n1 m2:0.1 - - -", "m1 a1 m2 n1 a2"},
      {"idleness earns no credit", "b1 - a1 - a2 - a3 - a4 - a5 - b2 b3 b4 a6 a7 a8 - - - - - -",
       "b1 a1 a2 a3 a4 a5 b2 b3 a6 b4 a7 a8"},
      {"work done outside the queue counts too", "a1 b1 $a:100 - -", "b1 a1"},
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
  for (int i = 0; i < 2; ++i) {
    const std::optional<int> item = queue.Pop();
    queue.ChargePopped(*item == 3 ? "b" : "a", FairQueue<int>::kFirstCost);
  }
  EXPECT_EQ(queue.CountOf("a"), 1u);
  EXPECT_EQ(queue.CountOf("b"), 0u);
  EXPECT_FALSE(queue.Empty());
  queue.DropOwner("a");
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace velmora
