#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulator/macro_script.h"

namespace velmora {

// The live command handles and the bus connection (unique name) that owns each. Handles are
// positive and unique among the live ones; only the owner may use or free a handle; an owner
// holds at most kMaxPerOwner at once, so one client cannot exhaust the engine.
//
// The scripts loaded into the handles of all owners together cost at most a fixed budget of
// memory, as MacroScript::MemoryCost counts it (the text's length plus the compiled form). A
// handle's script counts from its load until it is replaced, its handle is destroyed or its
// owner leaves; a load that would take the total past the budget is refused.
class HandleTable {
 public:
  static constexpr std::size_t kMaxPerOwner = 64;
  // 32 MiB: about 70 of the largest scripts (64 KiB of the densest text), or well over 100,000
  // of the monitor's.
  static constexpr std::size_t kMaxScriptMemory = 32 * 1024 * 1024;
  enum class Access { kGranted, kUnknown, kForeign };

  // `first` is the first handle handed out; later ones count up from it, wrap from the largest
  // 32-bit value to 1, and skip live handles. `maxScriptMemory` is the budget of all scripts.
  explicit HandleTable(std::int32_t first = 1, std::size_t maxScriptMemory = kMaxScriptMemory);

  // A new handle with no script, or nullopt when the owner holds kMaxPerOwner already.
  std::optional<std::int32_t> Create(const std::string& owner);
  Access Check(const std::string& owner, std::int32_t handle) const;
  // The handle's script (empty until loaded) when the owner may use it, else nullptr.
  const std::optional<MacroScript>* Find(const std::string& owner, std::int32_t handle) const;
  // Puts `script` into the handle in place of the one it held, whose memory goes back to the
  // budget. False, and nothing changes, when the owner may not use the handle or when the total
  // would pass the budget (the old script's share counts as free for this).
  bool Load(const std::string& owner, std::int32_t handle, MacroScript script);
  // Whether Load of a script that costs `cost` would be taken.
  bool HasRoom(const std::string& owner, std::int32_t handle, std::size_t cost) const;
  // Frees the handle when the owner may; else leaves it and tells why.
  Access Destroy(const std::string& owner, std::int32_t handle);
  // Frees every handle of the owner (its connection has left the bus).
  void DropOwner(const std::string& owner);

  std::size_t CountOf(const std::string& owner) const;
  std::size_t Size() const { return entries_.size(); }
  // What the loaded scripts of all owners cost now, 0 to MaxScriptMemory().
  std::size_t ScriptMemory() const { return scriptMemory_; }
  std::size_t MaxScriptMemory() const { return maxScriptMemory_; }

 private:
  struct Entry {
    std::string owner;
    std::optional<MacroScript> script;
  };
  static std::size_t CostOf(const Entry& entry);
  void Release(const Entry& entry);

  std::unordered_map<std::int32_t, Entry> entries_;
  std::unordered_map<std::string, std::vector<std::int32_t>> byOwner_;
  std::int32_t next_;
  std::size_t maxScriptMemory_;
  std::size_t scriptMemory_ = 0;  // the sum of CostOf over entries_
};

}  // namespace velmora
