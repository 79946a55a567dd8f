// engine::CMacro against the scripted in-process engine: the order of calls a query makes, one row
// per failure (its box, what is passed on and the state left), and NextInResult over replies.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/error_of.h"

#include "core/error.h"
#include "engine/macro_command.h"
#include "engine/query_timing.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

using testsupport::ErrorThrownBy;

using Fault = testsupport::ScriptedEngine::Fault;
using Method = testsupport::ScriptedEngine::Method;
using Strings = std::vector<std::string>;

// This box text stands for three separate failures in the rows below: no server object, a
// CreateCommand that fails, and a CreateCommand that answers handle 0. The error number, not the
// text, tells them apart.
constexpr char kConstruct[] = "Could not construct interface to Velmora.";
constexpr char kLoad[] = "Could not create macro command.";
constexpr char kExecute[] = "Could not execute macro.";
constexpr char kDestroy[] = "An error occurred when destroying the macro command.";

// Member order matters: installed_ is built from box_, so it is declared after it, and being
// destroyed first it never refers to a box that is already gone.
class MacroCommandTest : public ::testing::Test {
 protected:
  testsupport::ScriptedEngine engine_;
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
};

TEST_F(MacroCommandTest, AQueryCreatesLoadsRunsDestroysAndReleasesInThatOrder) {
  engine_.SetReply("script", "42");
  {
    engine::CMacro macro;
    EXPECT_EQ(macro.Result(), "");  // before any Execute
    macro.Cmd("script");
    macro.Execute();
    EXPECT_EQ(macro.Result(), "42");
    EXPECT_EQ(macro.Cmd(), "script");
  }
  // The inner block has ended by now, so the macro's destructor has run; read inside the block,
  // the log would still lack DestroyCommand and release.
  EXPECT_EQ(engine_.Methods(), (Strings{"create", "CreateCommand", "LoadCommand", "RequestCommand",
                                        "DestroyCommand", "release"}));
  EXPECT_EQ(engine_.LiveHandles(), 0);
  EXPECT_EQ(engine_.LiveObjects(), 0);
  EXPECT_TRUE(box_.texts.empty());
}

// One row describes a whole query with a single thing made to go wrong, and what the user, the
// caller and the engine should each see of it.
struct FailureCase {
  const char* what;
  Method method;  // ignored when `noServer`
  Fault fault;
  bool noServer;
  const char* box;
  std::int32_t passedOn;  // 0: nothing passed on (destruction)
  Strings calls;          // what the engine saw
};

TEST_F(MacroCommandTest, EachFailureShowsOneBoxAndPassesTheFailureOn) {
  // The call lists follow one rule: DestroyCommand appears only once a handle was obtained. A
  // failed LoadCommand is therefore still followed by DestroyCommand, while a failed CreateCommand
  // or handle 0 goes straight to release. Without a server there is nothing to release, so that
  // list is empty.
  const FailureCase rows[] = {
      {"no server",
       Method::kCreateCommand,
       Fault::kNone,
       true,
       kConstruct,
       core::kCannotCreateObject,
       {}},
      {"CreateCommand fails",
       Method::kCreateCommand,
       Fault::kError,
       false,
       kConstruct,
       core::kEngineCallFailed,
       {"create", "CreateCommand", "release"}},
      {"handle 0",
       Method::kCreateCommand,
       Fault::kFalse,
       false,
       kConstruct,
       core::kEngineNoHandle,
       {"create", "CreateCommand", "release"}},
      {"LoadCommand fails",
       Method::kLoadCommand,
       Fault::kError,
       false,
       kLoad,
       core::kEngineCallFailed,
       {"create", "CreateCommand", "LoadCommand", "DestroyCommand", "release"}},
      {"RequestCommand fails",
       Method::kRequestCommand,
       Fault::kError,
       false,
       kExecute,
       core::kEngineCallFailed,
       {"create", "CreateCommand", "LoadCommand", "RequestCommand", "DestroyCommand", "release"}},
      {"RequestCommand false",
       Method::kRequestCommand,
       Fault::kFalse,
       false,
       kExecute,
       core::kEngineNotRun,
       {"create", "CreateCommand", "LoadCommand", "RequestCommand", "DestroyCommand", "release"}},
      {"DestroyCommand fails",
       Method::kDestroyCommand,
       Fault::kError,
       false,
       kDestroy,
       0,
       {"create", "CreateCommand", "LoadCommand", "RequestCommand", "DestroyCommand", "release"}},
      {"DestroyCommand false",
       Method::kDestroyCommand,
       Fault::kFalse,
       false,
       kDestroy,
       0,
       {"create", "CreateCommand", "LoadCommand", "RequestCommand", "DestroyCommand", "release"}},
  };
  for (const FailureCase& row : rows) {
    SCOPED_TRACE(row.what);
    // Two rows in the same process expect the destroy box, so this is called afresh for each row
    // and not once before the loop.
    engine::ShowNextDestroyFailure();
    // These locals are new for each row, so the call log, the box texts and the fault start clean.
    // The checks below must use them and not the fixture's engine_ and box_.
    testsupport::ScriptedEngine engine;
    testsupport::RecordingMessageBox box;
    platform::ScopedMessageBox installed(box);
    engine.SetReply("script", "reply");
    if (row.noServer) {
      engine.FailCreation(true);
    } else {
      engine.SetFault(row.method, row.fault);
    }
    // The macro lives inside the lambda, so it is destroyed before ErrorThrownBy returns, by
    // unwinding if a call threw. That puts the clean-up calls in the log and lets a destroy
    // failure show its box before the checks.
    const auto error = ErrorThrownBy([] {
      engine::CMacro macro;
      macro.Cmd("script");
      macro.Execute();
    });
    // Comparing the whole list also checks the count: a second box shown while unwinding would
    // fail the row.
    EXPECT_EQ(box.texts, Strings{row.box});
    if (row.passedOn == 0) {
      EXPECT_FALSE(error);
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Number(), row.passedOn);
      // Only a call that itself failed carries a bus error name. Handle 0 and a false answer
      // arrive as ordinary replies, so those rows check the number alone.
      if (row.passedOn == core::kEngineCallFailed) {
        EXPECT_EQ(error->BusName(), testsupport::ScriptedEngine::kFailedError);
      }
    }
    EXPECT_EQ(engine.Methods(), row.calls);
    EXPECT_EQ(engine.LiveObjects(), 0);  // the server is released in every case
  }
}

TEST_F(MacroCommandTest, AFailedLoadKeepsTheNewScript) {
  engine_.SetFault(Method::kLoadCommand, Fault::kError);
  engine::CMacro macro;
  EXPECT_TRUE(ErrorThrownBy([&] { macro.Cmd("new script"); }));
  EXPECT_EQ(macro.Cmd(), "new script");
}

// After "a" is read the position stands at "b". Had the failed Execute reset the position, the
// next field would be "a" again; had it dropped the old reply, it would be "".
TEST_F(MacroCommandTest, AFailedExecuteKeepsTheFieldPosition) {
  engine_.SetReply("script", "a|b|c");
  engine::CMacro macro;
  macro.Cmd("script");
  macro.Execute();
  EXPECT_EQ(macro.NextInResult(), "a");
  engine_.SetFault(Method::kRequestCommand, Fault::kError);
  EXPECT_TRUE(ErrorThrownBy([&] { macro.Execute(); }));
  EXPECT_EQ(macro.NextInResult(), "b");
}

// An empty string is both an empty field and the end of the reply, so a caller can't tell them
// apart: "a||b" gives "" in the middle, and the empty last field of "a|" looks just like the end.
struct FieldsCase {
  const char* reply;
  Strings fields;  // what successive calls give; every further call gives ""
};

TEST_F(MacroCommandTest, NextInResultWalksTheFieldsOfTheReply) {
  const FieldsCase rows[] = {
      {"a|b", {"a", "b"}},
      {"a||b", {"a", "", "b"}},
      {"|a", {"", "a"}},
      {"a|", {"a"}},
      {"", {}},
      {" 12 |x y", {" 12 ", "x y"}},
      {"\xC3\xA9t\xC3\xA9|\xE2\x82\xAC", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}},  // "été|€"
  };
  for (const FieldsCase& row : rows) {
    SCOPED_TRACE(std::string("reply \"") + row.reply + "\"");
    engine_.SetReply("script", row.reply);
    engine::CMacro macro;
    macro.Cmd("script");
    macro.Execute();
    for (const std::string& field : row.fields)
      EXPECT_EQ(macro.NextInResult(), field);
    for (int extra = 0; extra < 3; ++extra)
      EXPECT_EQ(macro.NextInResult(), "");
    // A second Execute starts again at the first field.
    macro.Execute();
    // The empty() test is needed because front() on an empty vector is undefined, and the reply ""
    // has no fields.
    EXPECT_EQ(macro.NextInResult(), row.fields.empty() ? "" : row.fields.front());
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

// The numbers fit a position that starts at 1 and steps over the separator: 1 + 32,765 + 1 =
// 32,767, the largest signed 16-bit value. The whole reply must fit too: "ab|" and 40,000 more
// characters overflow although the first field ends early.
TEST_F(MacroCommandTest, NextInResultPositionsAreSixteenBit) {
  struct Row {
    const char* what;
    std::string reply;
    std::int32_t error;  // 0: the first field comes back whole
  };
  const Row rows[] = {
      {"32,765 characters: the position after it is 32,767", std::string(32765, 'x'), 0},
      {"32,766 characters: the position after it would be 32,768", std::string(32766, 'x'),
       core::kOverflow},
      {"32,768 characters", std::string(32767, 'x') + "|", core::kOverflow},
      {"a short field of a long reply", "ab|" + std::string(40000, 'x'), core::kOverflow},
      {"20,000 two-byte letters count as 20,000 characters", Repeat("\xC3\xA9", 20000), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    engine_.SetReply("script", row.reply);
    engine::CMacro macro;
    macro.Cmd("script");
    macro.Execute();
    // The size is in bytes, so the row of two-byte letters expects 40,000. In the overflow rows
    // NextInResult throws first and the comparison is never made.
    const auto error =
        ErrorThrownBy([&] { EXPECT_EQ(macro.NextInResult().size(), row.reply.size()); });
    if (row.error == 0) {
      EXPECT_FALSE(error);
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Number(), row.error);
    }
  }
  EXPECT_TRUE(box_.texts.empty());  // NextInResult shows no box
}

// Unlike Result, which gives "" before any Execute, NextInResult throws. The second attempt shows
// that the first did not move the position to a usable one, and the later Execute that the macro
// still works.
TEST_F(MacroCommandTest, NextInResultBeforeTheFirstExecuteIsAnInvalidArgument) {
  engine_.SetReply("script", "a|b");
  engine::CMacro macro;
  for (int attempt = 0; attempt < 2; ++attempt) {  // the position stays 0
    const auto error = ErrorThrownBy([&] { macro.NextInResult(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), core::kInvalidArgument);
  }
  macro.Cmd("script");
  macro.Execute();
  EXPECT_EQ(macro.NextInResult(), "a");
  EXPECT_TRUE(box_.texts.empty());
}

}  // namespace

// Each query is timed once, over its whole life, also when it fails.
TEST_F(MacroCommandTest, EveryQueryIsTimedOnceFromConnectingToRelease) {
  std::vector<std::chrono::steady_clock::duration> timed;
  // The observer writes to timed by reference, so timed must outlive each macro that is given it.
  const engine::QueryObserver observer = [&](std::chrono::steady_clock::duration took) {
    timed.push_back(took);
  };
  engine_.SetReply("script", "42");
  // Time that passes inside the request counts as the query's.
  engine_.WhileRequesting([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  const struct {
    const char* what;
    Fault requestFault;
    bool noServer;
  } rows[] = {
      {"a query that succeeds", Fault::kNone, false},
      {"a request that fails", Fault::kError, false},
      {"no server", Fault::kNone, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    timed.clear();
    engine_.SetFault(Method::kRequestCommand, row.requestFault);
    engine_.FailCreation(row.noServer);
    // The macro's scope ends inside the try, so its time has been reported by the check below
    // whether or not an error was thrown. The error itself is dropped, as other tests cover it.
    try {
      engine::CMacro macro(observer);
      macro.Cmd("script");
      macro.Execute();
    } catch (const core::Error&) {
    }
    ASSERT_EQ(timed.size(), 1u);
    // Without a server no request is made, so the 20 ms wait never happens and there is no lower
    // bound to check.
    if (!row.noServer) {
      EXPECT_GE(timed[0], std::chrono::milliseconds(20));
    }
  }
  // The last row left creation failing, which would stop the plain macro below from connecting.
  engine_.FailCreation(false);
  engine_.SetFault(Method::kRequestCommand, Fault::kNone);
  { engine::CMacro untimed; }
  // The one entry is left from the last row; a second would mean that an observer given to one
  // macro also hears of others.
  EXPECT_EQ(timed.size(), 1u) << "a query of its own, told to no one";
}
