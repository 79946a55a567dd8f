// Arbitrary text as a script of the macro language, compiled and run against a small world:
// it never crashes or hangs, a refused script answers nothing, a reply stays within its limit,
// and a run cut into slices answers as the whole run does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulator/macro_script.h"
#include "simulator/object_store.h"
#include "simulator/random.h"
#include "simulator/script_run.h"

namespace {

const velmora::ObjectStore& SmallWorld() {
  static const velmora::ObjectStore store = [] {
    velmora::ObjectStore world;
    world.Add(velmora::Classifier{2, 1, 66}).Set(0, 1234);
    for (int i = 0; i < 12; ++i) {
      velmora::Object& individual = world.Add(velmora::Classifier{2, 20, 24});
      individual.Set(12, 1000 + i);
      individual.Set(0, 500 * i);
      individual.Set(50, i % 11);
    }
    return world;
  }();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::ScriptLimits limits;
  limits.maxWork = 100000;  // small limits keep each run short
  limits.maxReplyLength = 1 << 16;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velmora::Random chooser(size);
  const velmora::MacroScript script = velmora::MacroScript::Compile(text, limits);
  const velmora::RunResult result = script.Run(SmallWorld(), chooser);
  if (!result.Ran() && !result.reply.empty())
    std::abort();
  if (result.reply.size() > limits.maxReplyLength)
    std::abort();
  velmora::Random sliceChooser(size);
  velmora::ScriptRun run(script, SmallWorld());
  while (!run.Step(1 + size % 97, sliceChooser)) {
  }
  const velmora::RunResult sliced = run.TakeResult();
  if (sliced.refusal != result.refusal || sliced.reply != result.reply)
    std::abort();
  return 0;
}
