/*
 * Replays the retry schedule on its own, then the monitor wrapper that uses it, tick by tick with
 * no real clock or engine. TriesOver runs a RetryWait against an engine that is down until a given
 * tick and returns the ticks that tried it. Rig hands KeepRunning a callable that returns or
 * fails, and catches the three ways news can leave it: a shown box, a listener event and a line of
 * text. The last test checks the reason text alone, built from messages and an error.
 */
#include "sampling/keep_running.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/message_box.h"
#include "tests/support/recording_message_box.h"

namespace {

using sampling::RetryWait;

struct WaitCase {
  const char* what;
  int ticks;
  int downUntil;           // the engine fails every try before this tick
  std::vector<int> tries;  // the ticks that tried the engine
};

// Ticks 0 .. ticks-1 against an engine that answers from tick `downUntil` on.
std::vector<int> TriesOver(int ticks, int downUntil) {
  // A fresh wait for each call, so every run begins with no failure behind it and tick 0 is tried.
  RetryWait wait;
  std::vector<int> tries;
  for (int tick = 0; tick < ticks; ++tick) {
    // TryNow is asked once in every tick, including those it refuses, because the waits are
    // counted in ticks.
    if (!wait.TryNow())
      continue;
    tries.push_back(tick);
    if (tick < downUntil) {
      wait.Failed();
    } else {
      wait.Succeeded();
    }
  }
  return tries;
}

// The gaps double after each failure, up to 20 ticks. With the engine down until tick 5, the tries
// at 0 and 2 fail, the one at 6 succeeds, and each tick from 7 on is tried.
TEST(RetryWait, WaitsGrowToTwoSecondsAndASuccessEndsThem) {
  const WaitCase rows[] = {
      {"an engine that answers is tried every tick", 4, 0, {0, 1, 2, 3}},
      {"waits of 2, 4, 8 and 16 ticks, then 20 at most", 100, 1000, {0, 2, 6, 14, 30, 50, 70, 90}},
      {"a success ends the wait, and the next failure waits as the first",
       12,
       5,
       {0, 2, 6, 7, 8, 9, 10, 11}},
  };
  for (const WaitCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(TriesOver(row.ticks, row.downUntil), row.tries);
  }
}

// The worst case is an engine that comes back just after a failed try: back at tick 31, after the
// try at 30, it is next tried at 50, 19 ticks later.
TEST(RetryWait, AnEngineThatIsBackIsTriedWithinTheLongestWait) {
  for (int back = 0; back < 300; ++back) {
    const std::vector<int> tries = TriesOver(400, back);
    // Stays -1 when no try follows the engine's return, and the ASSERT_GE below then fails, as
    // back is never negative.
    int firstSuccess = -1;
    for (int tick : tries) {
      if (tick >= back) {
        firstSuccess = tick;
        break;
      }
    }
    ASSERT_GE(firstSuccess, back) << "engine back at tick " << back;
    EXPECT_LE(firstSuccess - back, RetryWait::kMaxRetryTicks - 1) << "engine back at " << back;
  }
}

// Keeps what a monitor that keeps running tells the window.
struct Told final : sampling::KeepRunning::Listener {
  void EngineAnswered() override { events.push_back("answered"); }
  void EngineFailed(const core::Error& error, const std::string& reason) override {
    events.push_back("failed " + std::to_string(error.Number()) + ": " + reason);
  }
  std::vector<std::string> events;
};

// The order of the members matters: box comes before the guard that installs it, and told and
// lines before keep, which refers to both.
struct Rig {
  // One tick; `fail` makes it show the link's box and fail as a query that found no engine.
  void Tick(bool fail) {
    keep.Tick([fail] {
      if (!fail)
        return;
      // Shown before the throw, so the text is already kept when the error arrives and leads the
      // reason.
      platform::CurrentMessageBox().ShowStop("Could not construct interface to Velmora.");
      throw core::CannotCreateObject("ZEB2.OLE", "no engine", "org.example.Error.Gone");
    });
  }

  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed{box};
  Told told;
  std::vector<std::string> lines;
  sampling::KeepRunning keep{told, [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST(KeepRunning, AFailureEpisodeIsOneLineAndNoBoxHoweverManyTriesFail) {
  constexpr char kReason[] =
      "Could not construct interface to Velmora. Cannot create object ZEB2.OLE: no engine "
      "(error 429, org.example.Error.Gone)";
  Rig rig;
  rig.Tick(false);
  for (int tick = 0; tick < 100; ++tick)
    rig.Tick(true);
  EXPECT_EQ(rig.lines, std::vector<std::string>{std::string(kReason) +
                                                ". Monitoring goes on and tries the engine "
                                                "again until it answers."});
  EXPECT_TRUE(rig.box.texts.empty()) << "the link's boxes are kept, not shown";
  // A reference, so the checks after later ticks see the state of that moment.
  const auto& episodes = rig.keep.Episodes();
  EXPECT_TRUE(episodes.Failing());
  EXPECT_EQ(episodes.Reason(), kReason);
  EXPECT_EQ(episodes.Episodes(), 1u);
  EXPECT_EQ(episodes.FailedTries(), 8u) << "the waits leave 92 of the 100 ticks untried";
  ASSERT_EQ(rig.told.events.size(), 9u);
  EXPECT_EQ(rig.told.events[0], "answered");
  EXPECT_EQ(rig.told.events[1], std::string("failed 429: ") + kReason);

  // The engine answers: the episode is over, and the next failure begins another.
  for (int tick = 0; tick < RetryWait::kMaxRetryTicks; ++tick)
    rig.Tick(false);
  // The last failed try was at failing tick 90, so the next one fell due 20 ticks later, in the
  // middle of the ticks just run.
  EXPECT_FALSE(episodes.Failing());
  EXPECT_EQ(rig.told.events.back(), "answered");
  // The success ended the wait, so this tick is tried at once and opens the second episode.
  rig.Tick(true);
  EXPECT_EQ(rig.lines.size(), 2u);
  EXPECT_EQ(episodes.Episodes(), 2u);
}

TEST(KeepRunning, WhatTheLinkSaysDuringATryThatSucceedsIsShownAfterIt) {
  Rig rig;
  rig.keep.Tick([] {
    platform::CurrentMessageBox().ShowStop("An error occurred when destroying the macro command.");
  });
  EXPECT_EQ(rig.box.texts,
            std::vector<std::string>{"An error occurred when destroying the macro command."});
  EXPECT_TRUE(rig.lines.empty());
}

// An error that is no core::Error does not count as an engine failure, so it leaves Tick without a
// line.
TEST(KeepRunning, AnErrorOfAnotherKindIsPassedOn) {
  Rig rig;
  EXPECT_THROW(rig.keep.Tick([] { throw std::logic_error("a fault of the monitor"); }),
               std::logic_error);
  EXPECT_TRUE(rig.lines.empty());
  EXPECT_EQ(&platform::CurrentMessageBox(), &rig.box) << "the kept box is removed on the way out";
}

// The parts come in a fixed order: the messages, the error's description, then its number and bus
// name in brackets. A bus error without a description is described by its name, and the brackets
// then hold the number alone.
TEST(FailureReason, NamesTheMessagesTheErrorAndItsBusName) {
  struct Row {
    const char* what;
    core::Error error;
    std::vector<std::string> messages;
    const char* reason;
  } rows[] = {
      {"a reply that is no number", core::TypeMismatch(), {}, "Type mismatch (error 13)"},
      {"a bus error whose message is its name",
       core::EngineCallFailed("org.freedesktop.DBus.Error.NoReply", ""),
       {"Could not execute macro."},
       "Could not execute macro. org.freedesktop.DBus.Error.NoReply (error 440)"},
      {"a bus error with a message",
       core::EngineCallFailed("org.freedesktop.DBus.Error.Disconnected", "Connection closed"),
       {"Could not execute macro."},
       "Could not execute macro. Connection closed (error 440, "
       "org.freedesktop.DBus.Error.Disconnected)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(sampling::FailureReason(row.error, row.messages), row.reason);
  }
}

}  // namespace
