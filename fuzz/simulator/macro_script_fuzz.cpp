// Arbitrary text as a script of the macro language, compiled and run against a small world:
// it never crashes or hangs, a refused script answers nothing, and a reply stays within its
// limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulator/macro_script.h"
#include "simulator/object_store.h"
#include "simulator/random.h"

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
  const velmora::RunResult result =
      velmora::MacroScript::Compile(text, limits).Run(SmallWorld(), chooser);
  if (!result.Ran() && !result.reply.empty())
    std::abort();
  if (result.reply.size() > limits.maxReplyLength)
    std::abort();
  return 0;
}
