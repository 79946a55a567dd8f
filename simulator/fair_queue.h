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
  // cost with ChargePopped before the next Pop.
  std::optional<Item> Pop() {
    // A scan: owners that wait at once are few, and an item's work dwarfs it.
    for (Account* account : waiting_) {
      if (!account->head) {
        const Cost start = std::max(account->tag, virtual_);
        account->head = Head{start, start + account->last};
      }
    }
    const auto chosen =
        std::min_element(waiting_.begin(), waiting_.end(), [](const Account* a, const Account* b) {
          return a->head->finish != b->head->finish
                     ? a->head->finish < b->head->finish
                     : a->items.front().order < b->items.front().order;
        });
    if (chosen == waiting_.end())
      return std::nullopt;
    Account& account = **chosen;
    virtual_ = std::max(virtual_, account.head->start);
    account.tag = account.head->start;  // ChargePopped adds the cost
    account.head.reset();
    Item item = std::move(account.items.front().item);
    account.items.pop_front();
    if (account.items.empty())
      waiting_.erase(chosen);
    return item;
  }

  // What the item popped last for `owner` cost.
  void ChargePopped(const std::string& owner, Cost cost) {
    Account& account = accounts_[owner];
    account.tag += cost;  // from the item's start
    account.last = cost;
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
    Cost last = kFirstCost;
    std::optional<Head> head;  // of items.front(), fixed at the first Pop that sees it
  };

  // Every owner that has called since its connection came; the nodes stay where they are.
  std::unordered_map<std::string, Account> accounts_;
  std::vector<Account*> waiting_;  // the accounts with items
  Cost virtual_{0};
  std::uint64_t pushed_ = 0;
};

}  // namespace velmora
