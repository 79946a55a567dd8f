#include "core/error.h"

#include <utility>

#include "core/translation.h"

namespace core {

Error::Error(std::int32_t number, std::string description, std::string busName)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      busName_(std::move(busName)) {}

Error InvalidArgument() {
  return Error(kInvalidArgument, Translate("core::Error", "Invalid procedure call or argument"));
}

Error Overflow() {
  return Error(kOverflow, Translate("core::Error", "Overflow"));
}

Error TypeMismatch() {
  return Error(kTypeMismatch, Translate("core::Error", "Type mismatch"));
}

Error CannotCreateObject(const std::string& className, const std::string& reason,
                         const std::string& busName) {
  std::string description =
      reason.empty() ? Substitute(Translate("core::Error", "Cannot create object %1"), {className})
                     : Substitute(Translate("core::Error", "Cannot create object %1: %2"),
                                  {className, reason});
  return Error(kCannotCreateObject, std::move(description), busName);
}

Error EngineCallFailed(const std::string& busName, const std::string& message) {
  return Error(kEngineCallFailed, message.empty() ? busName : message, busName);
}

}  // namespace core
