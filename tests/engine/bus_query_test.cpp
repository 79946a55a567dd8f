// engine::CMacro against a real session bus: a private dbus-daemon whose service folder the test
// controls, and the contract server built beside this test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/error.h"
#include "engine/macro_command.h"
#include "platform/automation.h"
#include "platform/dbus_automation.h"
#include "platform/recording_message_box.h"
#include "tests/support/error_of.h"
#include "tests/support/private_bus.h"

namespace {

constexpr char kName[] = "ZEB2.OLE";

class BusQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testsupport::PrivateBus>();
    platform::InstallSessionBusAutomation();
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    bus_.reset();  // stops the daemon; an activated server leaves with it
  }

  void MakeActivatable() const { bus_->AddService(kName, CONTRACT_SERVER_PATH); }

  // Starts the server by hand (not through activation) and waits until it owns the name.
  void StartServer() {
    server_ = fork();
    if (server_ == 0) {
      execl(CONTRACT_SERVER_PATH, CONTRACT_SERVER_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && !NameHasOwner(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(NameHasOwner());
  }

  static bool NameHasOwner() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value();
  }

  static QStringList ServerLog() {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, "/ZEB2/OLE", kName, "GetLog");
    return QDBusReply<QStringList>(QDBusConnection::sessionBus().call(call)).value();
  }

  platform::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  std::unique_ptr<testsupport::PrivateBus> bus_;
  pid_t server_ = -1;
};

TEST_F(BusQueryTest, ActivatedServerAnswersAQueryWithTheContractsSignatures) {
  MakeActivatable();
  ASSERT_FALSE(NameHasOwner());
  {
    engine::CMacro macro;
    macro.Cmd("rtar 2 1 66,dde: putv ov00");
    macro.Execute();
    EXPECT_EQ(macro.Result(), "reply to rtar 2 1 66,dde: putv ov00");
  }
  EXPECT_TRUE(box_.texts.empty());
  EXPECT_EQ(ServerLog(), (QStringList{"CreateCommand(n)", "LoadCommand(is)", "RequestCommand(is)",
                                      "DestroyCommand(i)"}));
}

TEST_F(BusQueryTest, NameNeitherOwnedNorActivatableFailsConstructionWith429) {
  const auto error = testsupport::ErrorThrownBy([] { engine::CMacro macro; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kCannotCreateObject);
  EXPECT_EQ(box_.texts, std::vector<std::string>{"Could not construct interface to Velmora."});
  EXPECT_FALSE(NameHasOwner());
}

TEST_F(BusQueryTest, ServerKilledDuringACallFailsExecuteOnce) {
  StartServer();
  std::optional<core::Error> error;
  {
    engine::CMacro macro;
    macro.Cmd("exit");
    error = testsupport::ErrorThrownBy([&] { macro.Execute(); });
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kEngineCallFailed);
  EXPECT_EQ(error->BusName(), "org.freedesktop.DBus.Error.NoReply");
  ASSERT_FALSE(box_.texts.empty());
  EXPECT_EQ(box_.texts.front(), "Could not execute macro.");
  // Destruction then cannot free the handle of the dead server, and says so once.
  EXPECT_EQ(box_.texts,
            (std::vector<std::string>{"Could not execute macro.",
                                      "An error occurred when destroying the macro command."}));
}

// While a call waits for its reply the event loop runs, so a window would keep painting and
// answering; the call still returns its own reply, in order.
TEST_F(BusQueryTest, TheEventLoopRunsWhileACallWaits) {
  StartServer();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(10);
  engine::CMacro macro;
  macro.Cmd("sleep");
  const int before = ticks;
  macro.Execute();  // the server answers 300 ms late
  EXPECT_EQ(macro.Result(), "reply to sleep");
  EXPECT_GE(ticks - before, 5) << "the event loop stood still during the call";
  EXPECT_TRUE(box_.texts.empty());
}

TEST_F(BusQueryTest, AServerThatLeftIsNoLongerFoundAtTheNextCreation) {
  StartServer();
  { engine::CMacro macro; }  // the name is known to have an owner now
  kill(server_, SIGKILL);
  waitpid(server_, nullptr, 0);
  server_ = -1;
  for (int i = 0; i < 100 && NameHasOwner(); ++i)
    QTest::qWait(10);
  QTest::qWait(100);  // the bus tells the process that the owner left
  const auto error = testsupport::ErrorThrownBy([] { engine::CMacro macro; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kCannotCreateObject);
  EXPECT_EQ(box_.texts, std::vector<std::string>{"Could not construct interface to Velmora."});
}

TEST_F(BusQueryTest, BusErrorsArriveAsErrorsNamedByTheirBusName) {
  StartServer();
  const auto server = platform::CreateObject(kName);
  struct Row {
    const char* what;
    const char* method;
    platform::Value argument;
    const char* busName;
  };
  const Row rows[] = {
      {"unknown handle", "DestroyCommand", std::int32_t{999}, nullptr},
      {"an i where the contract declares n", "CreateCommand", std::int32_t{1},
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {"a method the contract lacks", "Frobnicate", std::int32_t{1},
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::array arguments{platform::Argument::ByValue(row.argument)};
    const auto error = testsupport::ErrorThrownBy([&] { server->Call(row.method, arguments); });
    if (row.busName == nullptr) {
      EXPECT_FALSE(error);  // DestroyCommand of an unknown handle answers false, no error
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), core::kEngineCallFailed);
    EXPECT_EQ(error->BusName(), row.busName);
  }
  std::array load{platform::Argument::ByValue(std::int32_t{999}),
                  platform::Argument::ByValue(std::string("x"))};
  const auto error = testsupport::ErrorThrownBy([&] { server->Call("LoadCommand", load); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->BusName(), "ZEB2.OLE.Error.UnknownHandle");
  EXPECT_EQ(error->Description(), "no such handle");
}

}  // namespace
