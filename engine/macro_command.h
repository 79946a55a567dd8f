#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/query_timing.h"
#include "engine/velmora_server.h"

namespace engine {

// One command of the engine's macro language. Construction connects to the engine's
// automation server and obtains a command handle; destruction frees the handle and releases
// the server. Each failure in dealing with the engine is shown at once in a stop message box
// with a fixed text; failures of construction, of setting Cmd and of Execute are then thrown
// to the caller as core::Error, carrying the error of the engine call that failed. A zero
// handle throws core::kEngineNoHandle, a false reply core::kEngineNotRun. Destruction never
// throws; a failure to free the handle shows its box once (see ShowNextDestroyFailure) and is
// otherwise only logged. `timed`, when given, is told how long the whole query took.
class CMacro {
 public:
  explicit CMacro(QueryObserver timed = {});  // Class_Initialize
  ~CMacro();                                  // Class_Terminate
  CMacro(const CMacro&) = delete;
  CMacro& operator=(const CMacro&) = delete;

  // Stores the script and loads it into the handle. The text stays stored even if loading
  // fails.
  void Cmd(const std::string& vData);
  std::string Cmd() const { return mCmd; }
  // The reply of the last Execute; empty before the first. A reference, not a copy: a reply
  // can be megabytes long, and the caller copies what it keeps.
  const std::string& Result() const { return mResult; }
  // Runs the loaded script and makes its reply the Result; NextInResult starts again at the
  // first field.
  void Execute();
  // The next "|"-separated field of Result; an empty text at and after the end (a trailing
  // separator adds no field). Throws invalid argument before the first successful Execute,
  // and overflow on a Result longer than 32,767 characters; it shows no message box.
  std::string NextInResult();
  // The engine process that answered the latest call: empty where the link cannot tell (see
  // platform::AutomationObject::Answerer). A new one means another engine owns the name now.
  std::string Answerer() const { return mEngine ? mEngine->Answerer() : std::string(); }

 private:
  QueryStopwatch mStopwatch;  // first: constructed before and destroyed after all the rest
  std::int32_t mHandle = 0;
  std::string mCmd;
  std::string mResult;
  std::int16_t mNextPos = 0;  // 1-based character position in mResult
  std::unique_ptr<VelmoraServer> mEngine;
};

// An engine that cannot free handles fails at every query, ten times a second: the first
// failing DestroyCommand after this call shows its box, later ones only go to standard error.
// Monitoring calls it at each start, so a failure is shown once per run of monitoring.
void ShowNextDestroyFailure();

}  // namespace engine
