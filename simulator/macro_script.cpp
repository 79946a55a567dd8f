/*
 * Turns script text into a flat list of instructions and works out what holding it costs. Compile
 * cuts the text at commas, splits each command into words, checks the operands and links each enum
 * with its next by index, so that running needs no parsing. The first fault ends compilation with
 * a verdict and no instructions. Run passes the compiled script to a ScriptRun and takes it to the
 * end in one go.
 */
#include "simulator/macro_script.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "simulator/script_run.h"

namespace velmora {

namespace {

constexpr std::int64_t kMaxClassifierNumber = std::numeric_limits<std::int32_t>::max();

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The blank-separated words of one command.
std::vector<std::string_view> Words(std::string_view command) {
  // The words are views into the caller's text and live no longer than it does; Compile copies
  // only numbers out of them.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && IsBlank(command[i]))
      ++i;
    const std::size_t start = i;
    while (i < command.size() && !IsBlank(command[i]))
      ++i;
    if (i > start)
      words.push_back(command.substr(start, i - start));
  }
  return words;
}

bool AllDigits(std::string_view text) {
  if (text.empty())
    return false;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// A decimal integer with an optional leading minus sign, within 64 bits.
std::optional<std::int64_t> ReadInteger(std::string_view text) {
  // The digits are checked without the sign, which refuses "-", "+5" and "--5" before any
  // conversion.
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (!AllDigits(digits))
    return std::nullopt;
  std::int64_t value = 0;
  // Reads the sign together with the digits, so -9223372036854775808 still fits; one digit too
  // many gives an error and nullopt, not a wrapped value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Words 1 to 3 of an rtar or enum command.
std::optional<Classifier> ReadClassifier(const std::vector<std::string_view>& words) {
  if (words.size() != 4)
    return std::nullopt;
  std::int64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    // ReadInteger alone would let a minus sign through; classifier numbers start at 0.
    if (!AllDigits(words[i + 1]))
      return std::nullopt;
    const std::optional<std::int64_t> number = ReadInteger(words[i + 1]);
    if (!number || *number > kMaxClassifierNumber)
      return std::nullopt;
    parts[i] = *number;
  }
  return Classifier{parts[0], parts[1], parts[2]};
}

// "ovNN" with exactly two digits.
std::optional<int> ReadVariable(std::string_view word) {
  // The length is tested first, so the later substr and indexing stay within the word.
  if (word.size() != 4 || !word.starts_with("ov") || !AllDigits(word.substr(2)))
    return std::nullopt;
  // "ov07" gives 0 * 10 + 7 = 7, "ov99" gives 99.
  return (word[2] - '0') * 10 + (word[3] - '0');
}

}  // namespace

const char* RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "ran";
    case Refusal::kEmptyCommand:
      return "empty command";
    case Refusal::kUnknownCommand:
      return "unknown command";
    case Refusal::kBadNumber:
      return "a classifier is three numbers of 0 to 2147483647";
    case Refusal::kBadValue:
      return "putv takes ovNN or an integer";
    case Refusal::kNextWithoutEnum:
      return "next without enum";
    case Refusal::kEnumWithoutNext:
      return "enum without next";
    case Refusal::kTooDeep:
      return "enum nested too deep";
    case Refusal::kScriptTooLong:
      return "script too long";
    case Refusal::kNoTarget:
      return "no target";
    case Refusal::kTooMuchWork:
      return "script runs too long";
    case Refusal::kReplyTooLong:
      return "reply too long";
  }
  return "refused";
}

MacroScript MacroScript::Compile(std::string_view text, const ScriptLimits& limits) {
  MacroScript script;
  script.limits_ = limits;
  // Hands back a copy of the script with its verdict set. Whatever textLength_ holds by then
  // stays, so a text refused for its content still counts its length.
  const auto refuse = [&script](Refusal why) {
    script.code_.clear();
    script.code_.shrink_to_fit();  // a refused script holds no instructions
    script.verdict_ = why;
    return script;
  };
  // Comes before textLength_ is set: an overlong text leaves it at 0, which LeastMemoryCost and
  // MostMemoryCost rely on.
  if (text.size() > limits.maxScriptLength)
    return refuse(Refusal::kScriptTooLong);
  script.textLength_ = text.size();

  std::vector<std::size_t> open;  // indices of the enums not yet closed
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view command = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::vector<std::string_view> words = Words(command);
    // Also catches an empty text and a trailing comma: "dde: putv 1," has a second command with no
    // words.
    if (words.empty())
      return refuse(Refusal::kEmptyCommand);

    Instruction instruction;
    if (words[0] == "rtar" || words[0] == "enum") {
      const std::optional<Classifier> classifier = ReadClassifier(words);
      if (!classifier)
        return refuse(Refusal::kBadNumber);
      instruction.classifier = *classifier;
      if (words[0] == "rtar") {
        instruction.op = Instruction::Op::kTarget;
      } else {
        // Counts the enums already open: with maxDepth 8 the ninth nested one is refused, with 0
        // the first.
        if (static_cast<int>(open.size()) >= limits.maxDepth)
          return refuse(Refusal::kTooDeep);
        instruction.op = Instruction::Op::kEnumerate;
        // The index this enum gets when it is pushed below; its jump stays 0 until the matching
        // next fills it in.
        open.push_back(script.code_.size());
      }
    } else if (words[0] == "next") {
      if (words.size() != 1)
        return refuse(Refusal::kUnknownCommand);
      if (open.empty())
        return refuse(Refusal::kNextWithoutEnum);
      instruction.op = Instruction::Op::kNext;
      instruction.jump = open.back();
      // The next itself is not pushed yet, hence the + 1. In "enum 1 2 3,dde: putv ov00,next" the
      // next will be instruction 2, so the enum at 0 jumps to 3, one past the end, and the next
      // jumps back to 0.
      script.code_[open.back()].jump = script.code_.size() + 1;
      open.pop_back();
    } else if (words[0] == "dde:") {
      if (words.size() != 3 || words[1] != "putv")
        return refuse(Refusal::kUnknownCommand);
      // A word that is not exactly ovNN falls through to the integer reading, so "ov5" fails both
      // and is a bad value.
      if (const std::optional<int> variable = ReadVariable(words[2])) {
        instruction.op = Instruction::Op::kPutVariable;
        instruction.operand = *variable;
      } else if (const std::optional<std::int64_t> number = ReadInteger(words[2])) {
        instruction.op = Instruction::Op::kPutNumber;
        instruction.operand = *number;
      } else {
        return refuse(Refusal::kBadValue);
      }
    } else {
      return refuse(Refusal::kUnknownCommand);
    }
    script.code_.push_back(instruction);

    if (comma == std::string_view::npos)
      break;
    start = comma + 1;
  }
  if (!open.empty())
    return refuse(Refusal::kEnumWithoutNext);
  // The script is held for as long as its handle lives: no room to spare.
  script.code_.shrink_to_fit();
  return script;
}

std::size_t MacroScript::MemoryCost() const {
  // Uses capacity, not size, because spare room takes memory too; the shrinking in Compile is what
  // lets an accepted script match MostMemoryCost.
  return sizeof(MacroScript) + code_.capacity() * sizeof(Instruction) + textLength_;
}

std::size_t MacroScript::LeastMemoryCost(std::string_view text, const ScriptLimits& limits) {
  return sizeof(MacroScript) + (text.size() > limits.maxScriptLength ? 0 : text.size());
}

std::size_t MacroScript::MostMemoryCost(std::string_view text, const ScriptLimits& limits) {
  if (text.size() > limits.maxScriptLength)
    return sizeof(MacroScript);
  // Two commas separate three commands, and an accepted command compiles to exactly one
  // instruction.
  const auto commands = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  return sizeof(MacroScript) + text.size() + commands * sizeof(Instruction);
}

RunResult MacroScript::Run(const ObjectStore& store, Random& chooser) const {
  ScriptRun run(*this, store);
  run.Step(std::numeric_limits<std::uint64_t>::max(), chooser);
  return run.TakeResult();
}

}  // namespace velmora
