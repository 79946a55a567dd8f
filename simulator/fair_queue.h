#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// Work waiting for the engine, from many owners (bus connections), handed out one item at a
// time, fair by the work done rather than by turns: start-time fair queueing, with costs
// measured after the work, since nobody knows beforehand what a script will cost.
//
// Every owner has a tag, the virtual time at which the work done for it so far ends; every cost
// charged to it moves its tag on by that cost. The virtual time is where the item served last
// started. When an item comes to the head of its owner's queue, its start is fixed: its owner's
// tag, or the virtual time if that is later (an owner that was idle, or is new, starts where the
// others stand, so idleness earns no credit to spend later), and so is its finish: the start
// plus the cost of its owner's last item from this queue, which stands in for the cost of this
// one. An owner with none yet counts as kFirstCost: a newcomer goes ahead of owners known to ask
// much, but behind those known to ask little, so that a crowd of new connections does not hold
// back a monitor that has been there a while. The next item is the
// head with the earliest finish (equal ones: the item that waited longest); since finishes are
// fixed while owners wait, every waiting owner gets its turn.
//
// Long work goes in slices: an item that has done a slice of its work goes back to the head of
// its owner's queue (Resume), and the cost of that slice stands in for the cost of the next
// one. Between two slices, then, the owners served are those whose next item is expected to
// cost less than a slice, or that have fallen a slice or more behind; the cost of the whole
// item, all its slices, stands in for that of its owner's next item. The virtual time stays
// where the item began while its slices run, as it would while the item ran whole, so that
// owners kept waiting behind it (see Pop's `eligible`) do not look as if they had fallen
// behind it.
template <typename Item>
class FairQueue {
 public:
  using Cost = std::chrono::nanoseconds;
  static constexpr Cost kFirstCost = std::chrono::milliseconds(1);

  void Push(const std::string& owner, Item item) {
    Account& account = accounts_[owner];
    if (account.items.empty())
      waiting_.push_back(&account);
    account.items.push_back({std::move(item), pushed_++});
  }

  // The oldest item of the owner whose turn it is, or nullopt when nothing waits. Charge its
  // cost with ChargePopped, or put it back with Resume, before the next Pop.
  std::optional<Item> Pop() {
    return Pop([](const Item&, Cost) { return true; });
  }
  // The same among the owners whose oldest item `eligible(item, cost it is taken to have)`
  // accepts; the others keep their places.
  template <typename Eligible>
  std::optional<Item> Pop(Eligible eligible) {
    // A scan: owners that wait at once are few, and a slice of work dwarfs it.
    auto chosen = waiting_.end();
    for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
      Account& account = **at;
      if (!account.head) {
        const Cost start = std::max(account.tag, virtual_);
        account.head = Head{start, start + (account.resumed ? account.piece : account.last)};
      }
      if (!eligible(std::as_const(account.items.front().item),
                    account.head->finish - account.head->start)) {
        continue;
      }
      if (chosen == waiting_.end() || Before(account, **chosen))
        chosen = at;
    }
    if (chosen == waiting_.end())
      return std::nullopt;
    Account& account = **chosen;
    // The virtual time is the start of the item being served: the slices of an item that goes
    // on leave it where the item began.
    if (!account.resumed)
      virtual_ = std::max(virtual_, account.head->start);
    account.tag = account.head->start;  // ChargePopped or Resume adds the cost
    account.head.reset();
    account.resumed = false;
    account.poppedOrder = account.items.front().order;
    Item item = std::move(account.items.front().item);
    account.items.pop_front();
    if (account.items.empty())
      waiting_.erase(chosen);
    return item;
  }

  // The item popped last for `owner` has ended; its last part cost `cost`.
  void ChargePopped(const std::string& owner, Cost cost) {
    Account& account = accounts_[owner];
    account.tag += cost;  // from the item's start
    account.last = account.running + cost;
    account.running = Cost{0};
  }

  // The item popped last for `owner` has done a slice of its work, at `cost`, and goes back to
  // the head of its owner's queue to go on later.
  void Resume(const std::string& owner, Item item, Cost cost) {
    Account& account = accounts_[owner];
    account.tag += cost;
    account.running += cost;
    account.piece = cost;
    account.resumed = true;
    if (account.items.empty())
      waiting_.push_back(&account);
    account.items.push_front({std::move(item), account.poppedOrder});
  }

  // Work done for `owner` outside the queue, such as a call answered at once.
  void Charge(const std::string& owner, Cost cost) {
    Account& account = accounts_[owner];
    account.tag = std::max(account.tag, virtual_) + cost;
  }

  // Forgets the owner, its items and its account (its connection has left).
  void DropOwner(const std::string& owner) {
    const auto found = accounts_.find(owner);
    if (found == accounts_.end())
      return;
    std::erase(waiting_, &found->second);
    accounts_.erase(found);
  }

  std::size_t CountOf(const std::string& owner) const {
    const auto found = accounts_.find(owner);
    return found == accounts_.end() ? 0 : found->second.items.size();
  }
  bool Empty() const { return waiting_.empty(); }

 private:
  struct Waiting {
    Item item;
    std::uint64_t order;  // of pushing, over all owners
  };
  struct Head {
    Cost start;
    Cost finish;
  };
  struct Account {
    std::deque<Waiting> items;
    Cost tag{0};
    Cost last = kFirstCost;  // of its last item, all slices
    Cost running{0};         // of the slices of the item that goes on, so far
    Cost piece{0};           // of that item's last slice
    bool resumed = false;    // items.front() is an item that goes on
    std::uint64_t poppedOrder = 0;
    std::optional<Head> head;  // of items.front(), fixed at the first Pop that sees it
  };

  static bool Before(const Account& a, const Account& b) {
    return a.head->finish != b.head->finish ? a.head->finish < b.head->finish
                                            : a.items.front().order < b.items.front().order;
  }

  // Every owner that has called since its connection came; the nodes stay where they are.
  std::unordered_map<std::string, Account> accounts_;
  std::vector<Account*> waiting_;  // the accounts with items
  Cost virtual_{0};
  std::uint64_t pushed_ = 0;
};

}  // namespace velmora
