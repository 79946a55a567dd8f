// The population table's work on replies of growing size. Only the first thirty fields are
// used, so the split, age and total steps should cost about the same however long the reply;
// the whole read adds what the engine link costs to hand the reply over.
#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "platform/message_box.h"
#include "sampling/population_table.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

constexpr std::int32_t kWorldTime = 5000;

// A reply in the engine's shape: time of birth, energy and speed of each individual.
std::string Reply(std::int64_t individuals) {
  std::string reply;
  for (std::int64_t i = 0; i < individuals; ++i) {
    reply += std::to_string(4000 + i % 1000) + '|' + std::to_string((i * 37) % 10001) + '|' +
             std::to_string(i % 11) + '|';
  }
  return reply;
}

void SplitAgesTotals(benchmark::State& state) {
  const std::string reply = Reply(state.range(0));
  sampling::PopulationTable table;
  for (auto _ : state) {
    std::string_view text = reply;
    sampling::SplitResult(text, table.Readings, sampling::kReadingRows, sampling::kReadingColumns);
    sampling::ComputeAges(table.Readings, kWorldTime);
    sampling::ComputeTotals(table.Readings, true, table.Totals);
    benchmark::DoNotOptimize(table.Totals);
  }
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(SplitAgesTotals)->Arg(10)->Arg(1000)->Arg(100000);

// ReadPopulation as the tick runs it, against the in-process scripted engine.
void WholeRead(benchmark::State& state) {
  const std::string reply = Reply(state.range(0));
  testsupport::ScriptedEngine engine;
  engine.SetLogging(false);
  engine.SetReply(sampling::PopulationScript(), reply);
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed(box);
  sampling::PopulationTable table;
  for (auto _ : state) {
    table.ReadPopulation(kWorldTime);
    benchmark::DoNotOptimize(table.Totals);
  }
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(WholeRead)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
