#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simulator/macro_script.h"
#include "simulator/object_store.h"

namespace velmora {

class Random;

// How many commands of a request the engine runs per turn. The dearest commands take some 20 ns
// each on a current desktop, so a slice takes a fraction of a millisecond: a few times what a
// turn of the event loop and the scheduler cost with a hundred connections waiting, and short
// enough that a call waiting for one is answered within a millisecond or so.
inline constexpr std::uint64_t kSliceCommands = 10'000;

// One run of a compiled script, done in slices: each Step runs at most a given number of
// commands and stops where it stands, and the next Step goes on from there. However the run is
// cut, it gives the result, refusal and reply of one uninterrupted MacroScript::Run, provided
// the rtar choices come out the same.
//
// The run reads `script` and `store` in place: both must outlive it and stay unchanged while it
// lasts (the engine runs a request against a snapshot of the world, and a connection's handle
// cannot change while one of its requests runs).
class ScriptRun {
 public:
  ScriptRun(const MacroScript& script, const ObjectStore& store);

  // Runs up to `commands` more commands (at least one); `chooser` picks the targets of rtar.
  // True when the run has ended, with a result or a refusal.
  bool Step(std::uint64_t commands, Random& chooser);
  bool Done() const { return done_; }
  // The result of an ended run.
  RunResult TakeResult() { return std::move(result_); }

 private:
  void Refuse(Refusal why);

  // One frame per open enum: the objects it walks, where it stands, and the target to restore.
  struct Frame {
    std::span<const Object> objects;
    std::size_t position;
    const Object* outerTarget;
  };

  const MacroScript& script_;
  const ObjectStore& store_;
  std::vector<Frame> frames_;
  const Object* target_ = nullptr;
  std::size_t pc_ = 0;
  std::uint64_t work_ = 0;  // commands run so far
  bool first_ = true;       // no value in the reply yet
  bool done_ = false;
  RunResult result_;
};

}  // namespace velmora
