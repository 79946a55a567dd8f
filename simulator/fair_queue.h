#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmora {

// Work waiting for the engine, from many owners (bus connections), handed out one item at a time
// in turns: each owner's items in the order they were pushed, the owners round-robin. An owner
// whose queue runs empty leaves the rotation. An owner that starts waiting joins the rotation
// behind the owners already waiting, but ahead of the owner served last, whose turn ends only
// at the next Pop. So an owner waits for at most one item of each other owner that waits,
// however many those have queued.
template <typename Item>
class FairQueue {
 public:
  void Push(const std::string& owner, Item item) {
    std::deque<Item>& queue = queues_[owner];
    if (queue.empty())
      rotation_.push_back(owner);
    queue.push_back(std::move(item));
  }

  // The oldest item of the owner whose turn it is, or nullopt when nothing waits.
  std::optional<Item> Pop() {
    if (servedWaits_) {
      rotation_.push_back(std::move(rotation_.front()));
      rotation_.pop_front();
      servedWaits_ = false;
    }
    if (rotation_.empty())
      return std::nullopt;
    const auto found = queues_.find(rotation_.front());
    Item item = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty()) {
      queues_.erase(found);
      rotation_.pop_front();
    } else {
      servedWaits_ = true;
    }
    return item;
  }

  // Forgets every item of the owner (its connection has left); the others keep their turns.
  void DropOwner(const std::string& owner) {
    if (queues_.erase(owner) == 0)
      return;
    const auto position = std::find(rotation_.begin(), rotation_.end(), owner);
    if (position == rotation_.begin())
      servedWaits_ = false;
    rotation_.erase(position);
  }

  std::size_t CountOf(const std::string& owner) const {
    const auto found = queues_.find(owner);
    return found == queues_.end() ? 0 : found->second.size();
  }
  bool Empty() const { return rotation_.empty(); }

 private:
  std::unordered_map<std::string, std::deque<Item>> queues_;  // only owners with items
  // The owners with items, whose turn is next first; but while servedWaits_, the first is the
  // owner served last, which still has items and goes to the end at the next Pop.
  std::deque<std::string> rotation_;
  bool servedWaits_ = false;
};

}  // namespace velmora
