#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sampling/sample_record.h"
#include "sampling/sample_sink.h"

namespace sampling {

// The record as a sink: every sample is appended to the file as one CSV row, with this run's
// start; at each tick, rows that a slow reader has not taken yet go on as it takes them. A
// write that fails is told to `failed` once, with the message naming the file, and recording
// stops; monitoring goes on.
class RecordSink final : public SampleSink {
 public:
  using Failed = std::function<void(const std::string& message)>;

  RecordSink(std::unique_ptr<RecordFile> file, std::chrono::system_clock::time_point runStart,
             Failed failed);

  void TickRan() override;
  void TakeSample(const Sample& sample) override;

  // The end of the record: rows that wait for a slow reader get up to `budget` more to go,
  // then the file is closed and recording has stopped. Returns the rows that did not go (see
  // RecordFile::Finish); 0 when nothing waited, or once recording has stopped.
  std::size_t Finish(std::chrono::milliseconds budget);

 private:
  void StopIfFailed(const std::optional<std::string>& failure);

  std::unique_ptr<RecordFile> file_;
  std::chrono::system_clock::time_point runStart_;
  Failed failed_;
};

}  // namespace sampling
