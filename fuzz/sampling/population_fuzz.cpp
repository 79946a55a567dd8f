// Arbitrary population replies through SplitResult and through the whole ReadPopulation against
// the scripted engine. Any crash, sanitizer report or broken property below is a finding.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/message_box.h"
#include "sampling/population_table.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

using sampling::kReadingColumns;
using sampling::kReadingRows;
using sampling::ReadingsTable;

void Check(bool property) {
  if (!property)
    std::abort();
}

// The splitting rule the plain way, a copy of the rest of the text per cell.
void ReferenceSplit(std::string& text, ReadingsTable& table) {
  for (auto& row : table) {
    for (sampling::CellValue& cell : row) {
      const std::size_t separator = text.find('|');
      if (separator == std::string::npos) {
        cell = sampling::CellValue::Text(text);
        text.clear();
      } else {
        cell = sampling::CellValue::Text(text.substr(0, separator));
        text = text.substr(separator + 1);
      }
    }
  }
}

// A few world times, the extremes among them, chosen by the reply so runs are repeatable.
std::int32_t WorldTimeFor(std::string_view reply) {
  constexpr std::int32_t kTimes[] = {0, 1000, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::min()};
  return kTimes[reply.size() % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  // SplitResult against the plain rule; what is left is the end of the caller's text.
  ReadingsTable split;
  std::string_view text = reply;
  sampling::SplitResult(text, split, kReadingRows, kReadingColumns);
  ReadingsTable expected;
  std::string rest = reply;
  ReferenceSplit(rest, expected);
  Check(split == expected);
  Check(text == rest);
  Check(text.data() + text.size() == reply.data() + reply.size());

  // The whole read, starting from an earlier sample's totals.
  testsupport::ScriptedEngine engine;
  engine.SetLogging(false);
  engine.SetReply(sampling::PopulationScript(), reply);
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed(box);
  sampling::PopulationTable table;
  const sampling::CellValue previous = sampling::CellValue::Number(-1);
  table.Totals.fill(previous);
  const std::int32_t worldTime = WorldTimeFor(reply);
  bool failed = false;
  try {
    table.ReadPopulation(worldTime);
  } catch (const core::Error& error) {
    Check(error.Number() == core::kTypeMismatch || error.Number() == core::kOverflow);
    failed = true;
  }
  Check(box.texts.empty());  // the engine link never failed
  Check(engine.LiveHandles() == 0 && engine.LiveObjects() == 0);
  Check(table.HaveReadings == !reply.empty());
  for (int r = 0; r < kReadingRows; ++r) {
    // Energy and speed stay the texts of the reply; an age is a number, else the text stands.
    Check(table.Readings[r][1] == split[r][1] && table.Readings[r][2] == split[r][2]);
    const sampling::CellValue& age = table.Readings[r][0];
    Check(age == split[r][0] || (age.IsNumber() && !split[r][0].IsBlank()));
  }
  if (!failed) {
    for (int r = 0; r < kReadingRows; ++r) {
      if (!split[r][0].IsBlank())
        Check(table.Readings[r][0] == sampling::CellValue::Number(worldTime) - split[r][0]);
    }
    for (const sampling::CellValue& total : table.Totals)
      Check(table.HaveReadings ? total.IsNumber() : total.IsEmpty());
  }
  return 0;
}
