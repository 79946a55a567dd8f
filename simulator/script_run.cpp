/*
 * Runs a compiled script as a small machine whose position, target, open enums and work count live
 * in members, so a run can stop between two commands. Call Step until it returns true, then take
 * the result.
 */
#include "simulator/script_run.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "simulator/random.h"

namespace velmora {

ScriptRun::ScriptRun(const MacroScript& script, const ObjectStore& store)
    : script_(script), store_(store) {
  // A script already refused starts out done, and Step runs none of it.
  if (script.Verdict() != Refusal::kNone)
    Refuse(script.Verdict());
}

void ScriptRun::Refuse(Refusal why) {
  result_.reply.clear();
  result_.reply.shrink_to_fit();
  result_.refusal = why;
  frames_.clear();
  done_ = true;
}

bool ScriptRun::Step(std::uint64_t commands, Random& chooser) {
  const std::span<const Instruction> code = script_.Code();
  const ScriptLimits& limits = script_.Limits();
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - work_;
  // At least one command guarantees progress; `room` keeps the sum from overflowing.
  const std::uint64_t stop = work_ + std::min(std::max<std::uint64_t>(commands, 1), room);
  while (!done_ && pc_ < code.size()) {
    // Checked before the command is counted, so the next Step starts with it.
    if (work_ == stop)
      return false;
    if (++work_ > limits.maxWork) {
      Refuse(Refusal::kTooMuchWork);
      break;
    }
    const Instruction& instruction = code[pc_];
    switch (instruction.op) {
      case Instruction::Op::kTarget: {
        const std::span<const Object> objects = store_.ObjectsOf(instruction.classifier);
        // An empty group clears the target without a draw; only reading a variable then refuses
        // the run.
        target_ = objects.empty() ? nullptr : &objects[chooser.Below(objects.size())];
        ++pc_;
        break;
      }
      case Instruction::Op::kEnumerate: {
        const std::span<const Object> objects = store_.ObjectsOf(instruction.classifier);
        if (objects.empty()) {
          // No frame is pushed, so the jump must lead past the matching kNext.
          pc_ = instruction.jump;
          break;
        }
        frames_.push_back({objects, 0, target_});
        target_ = &objects[0];
        ++pc_;
        break;
      }
      case Instruction::Op::kNext: {
        Frame& frame = frames_.back();
        if (++frame.position < frame.objects.size()) {
          target_ = &frame.objects[frame.position];
          // One past the jump, since running kEnumerate again would open a second frame.
          pc_ = instruction.jump + 1;
        } else {
          target_ = frame.outerTarget;
          frames_.pop_back();
          ++pc_;
        }
        break;
      }
      case Instruction::Op::kPutVariable:
      case Instruction::Op::kPutNumber: {
        std::int64_t value = instruction.operand;
        if (instruction.op == Instruction::Op::kPutVariable) {
          if (target_ == nullptr) {
            Refuse(Refusal::kNoTarget);
            break;
          }
          value = target_->Get(static_cast<int>(instruction.operand));
        }
        if (!first_)
          result_.reply += '|';
        first_ = false;
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        result_.reply.append(digits, end);
        // Checked after appending, so a reply of exactly the limit passes.
        if (result_.reply.size() > limits.maxReplyLength) {
          Refuse(Refusal::kReplyTooLong);
          break;
        }
        ++pc_;
        break;
      }
    }
  }
  done_ = true;
  return true;
}

}  // namespace velmora
