/*
 * Turns samples into CSV rows in a RecordFile and sends waiting rows on at each tick. An empty
 * file_ means that recording has stopped, and later ticks and samples then do nothing.
 */
#include "sampling/record_sink.h"

#include <utility>

namespace sampling {

RecordSink::RecordSink(std::unique_ptr<RecordFile> file,
                       std::chrono::system_clock::time_point runStart, Failed failed)
    : file_(std::move(file)), runStart_(runStart), failed_(std::move(failed)) {}

void RecordSink::TickRan() {
  if (file_ && file_->Backlog() > 0)
    StopIfFailed(file_->Flush());
}

void RecordSink::TakeSample(const Sample& sample) {
  if (!file_)
    return;
  StopIfFailed(file_->Append(RecordRow(RowTimes{sample.wall, runStart_}, sample.worldTime,
                                       sample.readings, sample.totals)));
}

std::size_t RecordSink::Finish(std::chrono::milliseconds budget) {
  if (!file_)
    return 0;
  const std::size_t lost = file_->Finish(budget);
  file_.reset();
  return lost;
}

void RecordSink::StopIfFailed(const std::optional<std::string>& failure) {
  if (!failure)
    return;
  // Dropped before the callback, so that code called from it already finds recording stopped.
  file_.reset();
  if (failed_)
    failed_(*failure);
}

}  // namespace sampling
