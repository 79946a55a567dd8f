#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

// The kind of an object: family, genus and species.
struct Classifier {
  std::int64_t family = 0;
  std::int64_t genus = 0;
  std::int64_t species = 0;
  auto operator<=>(const Classifier&) const = default;
};

inline constexpr int kVariableCount = 100;  // ov00 to ov99

// One object of the world: its classifier and its object variables. A variable that was never
// set reads 0. Only the variables that were set take memory, so a world of 100,000 individuals
// with three variables each stays small.
class Object {
 public:
  explicit Object(Classifier classifier) : classifier_(classifier) {}

  const Classifier& Kind() const { return classifier_; }
  // `index` is 0 to 99; any other index reads 0 and writes nothing.
  std::int64_t Get(int index) const;
  void Set(int index, std::int64_t value);

 private:
  Classifier classifier_;
  std::vector<std::pair<std::uint8_t, std::int64_t>> variables_;  // sorted by index
};

// All objects of a world, grouped by classifier. Within a classifier the order is the order of
// creation, and removing objects keeps the order of the rest, so enumeration is stable.
class ObjectStore {
 public:
  // Appends a new object; references into the same classifier's objects are invalidated.
  Object& Add(Classifier classifier);
  std::span<const Object> ObjectsOf(const Classifier& classifier) const;
  std::span<Object> ObjectsOf(const Classifier& classifier);
  std::size_t CountOf(const Classifier& classifier) const { return ObjectsOf(classifier).size(); }

  // Removes every object of the classifier for which `doomed` is true, keeping the order.
  template <typename Predicate>
  void RemoveIf(const Classifier& classifier, Predicate doomed) {
    const auto found = groups_.find(classifier);
    if (found != groups_.end())
      std::erase_if(found->second, doomed);
  }

 private:
  std::map<Classifier, std::vector<Object>> groups_;
};

}  // namespace velmora
