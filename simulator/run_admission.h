#pragma once

#include <chrono>

#include "simulator/fair_queue.h"

namespace velmora {

// Which requests may begin their run while others are under way. Each run under way holds a
// reply of up to ScriptLimits::maxReplyLength, so one run of any connection is under way at a
// time, as when runs were whole; beside it, the runs of a few connections known to ask little
// (their last request cost less than a newcomer's is taken to) may begin, so that such a
// connection never waits for a run to end. The rest wait until the run under way has ended.
class RunAdmission {
 public:
  using Cost = std::chrono::nanoseconds;
  static constexpr int kMostRuns = 1;
  static constexpr int kMostLightRuns = 4;
  static constexpr Cost kLight = FairQueue<int>::kFirstCost;

  // A run under way, until the ticket is destroyed.
  class Ticket {
   public:
    explicit Ticket(int& count) : count_(&count) { ++count; }
    Ticket(Ticket&& other) noexcept : count_(other.count_) { other.count_ = nullptr; }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket() {
      if (count_ != nullptr)
        --*count_;
    }

   private:
    int* count_;
  };

  // Whether a request whose run is expected to cost `expected` may begin now.
  bool MayBegin(Cost expected) const {
    return runs_ < kMostRuns || (expected < kLight && lightRuns_ < kMostLightRuns);
  }
  // Counts a run that begins; call only when MayBegin holds for it. A run counts among the
  // light ones only when it begins beside kMostRuns others.
  Ticket Begin() { return Ticket(runs_ < kMostRuns ? runs_ : lightRuns_); }

 private:
  int runs_ = 0;
  int lightRuns_ = 0;
};

}  // namespace velmora
