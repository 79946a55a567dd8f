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
// holds at most kMaxPerOwner at once, so one client cannot exhaust the engine. There is no
// bound over all owners, so no client can use up the handles of another.
//
// Script memory, as MacroScript::MemoryCost counts it (the text's length plus the compiled
// form): a handle's script counts from its load until it is replaced, its handle is destroyed or
// its owner leaves. Each owner has a reserve of its own, kReservePerOwner bytes that no other
// owner can take; what it holds beyond its reserve comes out of one shared part for all owners.
// A load that would take the shared part past its size is refused. So however full one client
// makes the shared part, every other connection can still load a few scripts of the size the
// monitor sends. The shared part and the reserves of kReservedOwners owners make
// kMaxScriptMemory; every further owner holding scripts adds at most its reserve.
class HandleTable {
 public:
  static constexpr std::size_t kMaxPerOwner = 64;
  // 32 MiB: about 70 of the largest scripts (64 KiB of the densest text), or well over 100,000
  // of the monitor's.
  static constexpr std::size_t kMaxScriptMemory = 32 * 1024 * 1024;
  // Ten times the monitor's largest script, text and compiled form.
  static constexpr std::size_t kReservePerOwner = 4 * 1024;
  static constexpr std::size_t kReservedOwners = 1000;
  static constexpr std::size_t kSharedScriptMemory =
      kMaxScriptMemory - kReservedOwners * kReservePerOwner;
  enum class Access { kGranted, kUnknown, kForeign };

  // `first` is the first handle handed out; later ones count up from it, wrap from the largest
  // 32-bit value to 1, and skip live handles. `sharedMemory` is the size of the shared part of
  // the script memory, `reserve` that of each owner's reserve.
  explicit HandleTable(std::int32_t first = 1, std::size_t sharedMemory = kSharedScriptMemory,
                       std::size_t reserve = kReservePerOwner);

  // A new handle with no script, or nullopt when the owner holds kMaxPerOwner already.
  std::optional<std::int32_t> Create(const std::string& owner);
  Access Check(const std::string& owner, std::int32_t handle) const;
  // The handle's script (empty until loaded) when the owner may use it, else nullptr.
  const std::optional<MacroScript>* Find(const std::string& owner, std::int32_t handle) const;
  // Puts `script` into the handle in place of the one it held, whose memory is given back.
  // False, and nothing changes, when the owner may not use the handle or when the owner's
  // scripts would take more than its reserve and what is left of the shared part (the old
  // script's share counts as free for this).
  bool Load(const std::string& owner, std::int32_t handle, MacroScript script);
  // Whether Load of a script that costs `cost` would be taken.
  bool HasRoom(const std::string& owner, std::int32_t handle, std::size_t cost) const;
  // Frees the handle when the owner may; else leaves it and tells why.
  Access Destroy(const std::string& owner, std::int32_t handle);
  // Frees every handle of the owner (its connection has left the bus).
  void DropOwner(const std::string& owner);

  std::size_t CountOf(const std::string& owner) const;
  std::size_t Size() const { return entries_.size(); }
  // What the loaded scripts of all owners cost now.
  std::size_t ScriptMemory() const { return scriptMemory_; }
  // What the owner's scripts cost now.
  std::size_t MemoryOf(const std::string& owner) const;
  // The part of ScriptMemory() held beyond the owners' reserves, 0 to MaxSharedMemory().
  std::size_t SharedMemory() const { return sharedMemory_; }
  std::size_t MaxSharedMemory() const { return maxSharedMemory_; }
  std::size_t Reserve() const { return reserve_; }

 private:
  struct Entry {
    std::string owner;
    std::optional<MacroScript> script;
  };
  struct Holding {
    std::vector<std::int32_t> handles;
    std::size_t memory = 0;  // the sum of CostOf over its handles
  };
  static std::size_t CostOf(const Entry& entry);
  // What an owner holding `memory` takes from the shared part.
  std::size_t Beyond(std::size_t memory) const { return memory > reserve_ ? memory - reserve_ : 0; }
  // Sets the owner's memory, and the totals with it.
  void Account(Holding& holding, std::size_t memory);

  std::unordered_map<std::int32_t, Entry> entries_;
  std::unordered_map<std::string, Holding> byOwner_;
  std::int32_t next_;
  std::size_t maxSharedMemory_;
  std::size_t reserve_;
  std::size_t scriptMemory_ = 0;  // the sum of Holding::memory
  std::size_t sharedMemory_ = 0;  // the sum of Beyond(Holding::memory)
};

}  // namespace velmora
