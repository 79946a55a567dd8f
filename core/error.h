#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace core {

// Error numbers of the runtime. The engine numbers belong to the engine link: a failed
// engine call carries the D-Bus error's name; a zero handle and a false reply have no engine
// error behind them and carry numbers of their own.
enum ErrorNumber : std::int32_t {
  kInvalidArgument = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kCannotCreateObject = 429,
  kEngineCallFailed = 440,  // the engine answered with an error (bus name and message kept)
  kEngineNoHandle = 1001,   // CreateCommand gave the handle 0
  kEngineNotRun = 1002,     // RequestCommand answered false
};

// The one error type of the program: a number, a description and, for a failed engine call,
// the D-Bus error name that caused it.
class Error : public std::runtime_error {
 public:
  Error(std::int32_t number, std::string description, std::string busName = {});

  std::int32_t Number() const { return number_; }
  const std::string& Description() const { return description_; }
  // Empty unless the error came from a D-Bus error reply.
  const std::string& BusName() const { return busName_; }

 private:
  std::int32_t number_;
  std::string description_;
  std::string busName_;
};

Error InvalidArgument();
Error Overflow();
Error TypeMismatch();
// The object of `className` cannot be created; `reason` and `busName`, when given, say why.
Error CannotCreateObject(const std::string& className, const std::string& reason = {},
                         const std::string& busName = {});
Error EngineCallFailed(const std::string& busName, const std::string& message);

}  // namespace core
