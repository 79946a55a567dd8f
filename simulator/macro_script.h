#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/object_store.h"

namespace velmora {

class Random;

// Why a script was not run. kNone means it was.
enum class Refusal {
  kNone,
  kEmptyCommand,     // nothing between two commas, or an empty script
  kUnknownCommand,   // a command word the language does not have
  kBadNumber,        // a classifier that is not three numbers of 0 to 2147483647
  kBadValue,         // a putv operand that is neither ovNN nor a 64-bit integer
  kNextWithoutEnum,  // `next` with no open `enum`
  kEnumWithoutNext,  // an `enum` still open at the end
  kTooDeep,          // `enum` nested deeper than the limit
  kScriptTooLong,    // longer than the limit
  kNoTarget,         // ovNN read with no target
  kTooMuchWork,      // ran more commands than the limit
  kReplyTooLong,     // the reply would exceed the limit
};

// A short description of a refusal, for diagnostics.
const char* RefusalText(Refusal refusal);

// The bounds that keep every run short and every reply small: with the defaults the dearest
// runs (a million commands and a reply of nearly 2 MiB) take some 20 to 30 ms over the bus on a
// current desktop. The engine runs them in slices (ScriptRun), so other callers wait for a
// slice, not for a run; one run under way holds at most one such reply. The monitor's
// population query fits for up to about 120,000 individuals.
struct ScriptLimits {
  std::size_t maxScriptLength = 64 * 1024;       // characters of script text
  int maxDepth = 8;                              // nesting of enum ... next
  std::uint64_t maxWork = 1'000'000;             // commands executed in one run
  std::size_t maxReplyLength = 2 * 1024 * 1024;  // characters of reply text
};

// One compiled command. `jump` links an enum to the command after its next, and a next back to
// its enum.
struct Instruction {
  enum class Op { kTarget, kEnumerate, kNext, kPutVariable, kPutNumber };
  Op op = Op::kPutNumber;
  Classifier classifier;
  std::int64_t operand = 0;  // variable index (kPutVariable) or the number (kPutNumber)
  std::size_t jump = 0;
};

struct RunResult {
  Refusal refusal = Refusal::kNone;
  std::string reply;  // empty unless the script ran
  bool Ran() const { return refusal == Refusal::kNone; }
};

// A script of the engine's macro language, compiled once and run any number of times.
//
// Commands are separated by ","; the words of a command by blanks (spaces, tabs or line breaks,
// any number, also around the command):
//   rtar F G S          target one object of classifier F G S, chosen at random among them
//                       (no object: no target)
//   enum F G S ... next run the commands in between once for each object of the classifier, in
//                       the store's stable order, with that object as the target; afterwards
//                       the target is what it was before the enum
//   dde: putv VALUE     append VALUE to the reply; values are separated by "|"
// VALUE is ovNN (object variable NN, 00 to 99, of the target; never set reads 0) or a decimal
// integer. Numbers in the reply are decimal integers. Compiling and running never throw for any
// text and never recurse; a script outside the language or the limits is refused with a reason.
class MacroScript {
 public:
  static MacroScript Compile(std::string_view text, const ScriptLimits& limits = {});

  // kNone when the script was accepted.
  Refusal Verdict() const { return verdict_; }
  std::span<const Instruction> Code() const { return code_; }
  const ScriptLimits& Limits() const { return limits_; }

  // Runs against `store` to the end; `chooser` picks the targets of rtar. A refused script, or
  // a run that breaks a rule or a limit, gives the reason and an empty reply. ScriptRun runs
  // it in slices instead.
  RunResult Run(const ObjectStore& store, Random& chooser) const;

  // What holding this script costs, in bytes, as the engine's script memory counts it: the
  // object, its compiled instructions, and the length of the text it was read from. The text
  // is not kept; counting it anyway is a rough allowance for the allocator's overhead, so the
  // figure errs above what the script holds. A text beyond maxScriptLength is refused unread
  // and counts the object alone; a script refused for its content holds no instructions. At
  // most about 7 times the text's length plus the object (the densest text, "enum 0 0 0,next,"
  // repeated, compiles every 8 characters into one instruction of 48 bytes).
  std::size_t MemoryCost() const;
  // What Compile(text, limits).MemoryCost() comes to at least, known without compiling.
  static std::size_t LeastMemoryCost(std::string_view text, const ScriptLimits& limits = {});
  // What it comes to at most, known without compiling: one instruction per command. Exactly
  // that for a script that is accepted.
  static std::size_t MostMemoryCost(std::string_view text, const ScriptLimits& limits = {});

 private:
  std::vector<Instruction> code_;
  Refusal verdict_ = Refusal::kNone;
  ScriptLimits limits_;
  std::size_t textLength_ = 0;  // of a text that was read
};

}  // namespace velmora
