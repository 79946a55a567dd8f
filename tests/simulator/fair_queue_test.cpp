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
// 1 ms, as much as a newcomer's is taken to; "a1:0.1" one that will cost 0.1 ms, and
// "a1:0.2x3" one that works in three slices of 0.2 ms. "-" pops and charges the cost of the
// item, or of its slice, to its owner, putting an item with slices left back; "~b" does the same
// but passes over owner b's items. "$a:5" charges owner a 5 ms of work done outside the queue,
// and "!a" drops owner a. A pop that finds nothing gives "none".
std::string Popped(const std::string& steps) {
  Queue queue;
  std::istringstream words(steps);
  std::string word;
  std::string popped;
  while (words >> word) {
    const std::size_t colon = word.find(':');
    const std::string name = word.substr(0, colon);
    const std::string cost = colon == std::string::npos ? "1" : word.substr(colon + 1);
    if (word == "-" || word[0] == '~') {
      const std::string passedOver = word.substr(1);
      std::optional<std::string> item = queue.Pop([&](const std::string& waiting, Queue::Cost) {
        return passedOver.empty() || waiting.substr(0, 1) != passedOver;
      });
      popped += (popped.empty() ? "" : " ") + (item ? item->substr(0, item->find(':')) : "none");
      if (!item)
        continue;
      const std::size_t itemColon = item->find(':');
      const std::string itemCost =
          itemColon == std::string::npos ? "1" : item->substr(itemColon + 1);
      const std::size_t times = itemCost.find('x');
      const int slices = times == std::string::npos ? 1 : std::stoi(itemCost.substr(times + 1));
      const Queue::Cost sliceCost = Milliseconds(itemCost.substr(0, times));
      if (slices > 1) {
        const std::string rest = item->substr(0, itemColon + 1) + itemCost.substr(0, times + 1) +
                                 std::to_string(slices - 1);
        queue.Resume(item->substr(0, 1), rest, sliceCost);
      } else {
        queue.ChargePopped(item->substr(0, 1), sliceCost);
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
      // In slices.
      {"a slice goes back to the head of its owner's queue", "a1:0.2x3 a2 - - - - -",
       "a1 a1 a1 a2 none"},
      {"owners alternate by slices", "a1:0.6x3 b1:0.6x3 - - - - - - -", "a1 b1 a1 b1 a1 b1 none"},
      {"between two slices an owner that asks little goes first",
       "m1:0.05 - a1:0.2x6 - m2:0.05 - - m3:0.05 - - - - -", "m1 a1 m2 a1 m3 a1 a1 a1 a1"},
      {"an owner that asks little goes first beside a flood in slices",
       "m1:0.05 - a1:0.2x4 b1:0.2x4 c1:0.2x4 - - m2:0.05 - - - - m3:0.05 - - - - - - - - -",
       "m1 a1 a1 m2 a1 a1 b1 m3 b1 b1 b1 c1 c1 c1 c1 none"},
      {"the whole of a sliced item is the cost of its owner's next",
       "m1:0.5 - a1:0.2x5 - - - - - a2:0.2 m2:0.5 - -", "m1 a1 a1 a1 a1 a1 m2 a2"},
      {"the slices of an item leave the virtual time where it began",
       "b0 - a1:1x4 b1 ~b ~b ~b ~b n1 - -", "b0 a1 a1 a1 a1 n1 b1"},
      {"an owner passed over keeps its place", "a1 b1 c1 ~a ~a - -", "b1 c1 a1 none"},
      {"a pop that passes over every owner finds nothing", "a1 ~a -", "none a1"},
      {"dropping an owner drops its item that goes on", "a1:0.2x3 b1 - !a - -", "a1 b1 none"},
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
