// engine::CMacro against a real session bus: a private dbus-daemon whose service folder the test
// controls, and the contract server built beside this test.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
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
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "engine/macro_command.h"
#include "platform/automation.h"
#include "platform/dbus/bus_automation.h"
#include "tests/support/error_of.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_message_box.h"

namespace {

constexpr char kName[] = "ZEB2.OLE";

// A peer on a Unix socket of its own that takes one connection and then does `behave` with
// it, on a thread of its own, until the test ends. Not a bus: each one fails the handshake
// its own way.
class FakePeer {
 public:
  using Behaviour = std::function<void(int connection, int stop)>;

  FakePeer(const std::string& folder, Behaviour behave) : path_(folder + "/peer") {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || pipe(stop_) != 0) {
      ADD_FAILURE() << "cannot listen on " << path_ << ": " << std::strerror(errno);
    }
    thread_ = std::thread([this, behave = std::move(behave)] {
      if (!WaitReadable(listener_, stop_[0]))
        return;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        behave(connection, stop_[0]);
        close(connection);
      }
    });
  }
  ~FakePeer() {
    const char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    thread_.join();
    for (const int descriptor : {listener_, stop_[0], stop_[1]})
      close(descriptor);
    unlink(path_.c_str());
  }
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  std::string Address() const { return "unix:path=" + path_; }

  // Whether `descriptor` has something to read (or has closed) before `stop` does.
  static bool WaitReadable(int descriptor, int stop) {
    pollfd watched[] = {{descriptor, POLLIN, 0}, {stop, POLLIN, 0}};
    return poll(watched, 2, -1) > 0 && watched[1].revents == 0;
  }
  // Reads until `text` has come, the peer closed or the test ends.
  static bool ReadUntil(int connection, int stop, const std::string& text) {
    std::string seen;
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
      if (!WaitReadable(connection, stop))
        return false;
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0)
        return false;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  static void Write(int connection, const std::string& text) {
    (void)!write(connection, text.data(), text.size());
  }

 private:
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A dbus-daemon that listens on TCP on 127.0.0.1 and authenticates with DBUS_COOKIE_SHA1 only,
// which sd-bus does not speak.
class CookieOnlyTcpBus {
 public:
  explicit CookieOnlyTcpBus(const std::string& folder) {
    const std::string config = folder + "/tcp-bus.conf";
    std::ofstream(config) << testsupport::PrivateBusConfig(
        "tcp:host=127.0.0.1,bind=127.0.0.1,port=0", "DBUS_COOKIE_SHA1", "");
    int out[2];
    if (pipe(out) != 0)
      return;
    daemon_ = fork();
    if (daemon_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile", "--print-address",
             ("--config-file=" + config).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The daemon prints its address once it listens.
    pollfd printed{out[0], POLLIN, 0};
    char buffer[512] = {};
    if (poll(&printed, 1, 10'000) > 0) {
      const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
      address_.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
      address_.erase(address_.find_last_not_of("\n") + 1);
    }
    close(out[0]);
    EXPECT_EQ(address_.rfind("tcp:", 0), 0u) << "the TCP bus did not print its address in 10 s";
  }
  ~CookieOnlyTcpBus() {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  CookieOnlyTcpBus(const CookieOnlyTcpBus&) = delete;
  CookieOnlyTcpBus& operator=(const CookieOnlyTcpBus&) = delete;

  const std::string& Address() const { return address_; }

 private:
  pid_t daemon_ = -1;
  std::string address_;
};

class BusQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testsupport::PrivateBus>();
    platform::InstallSessionBusAutomation();
  }
  void TearDown() override {
    Stop(server_);
    bus_.reset();  // stops the daemon; an activated server leaves with it
  }

  void MakeActivatable() const { bus_->AddService(kName, CONTRACT_SERVER_PATH); }

  // Starts the server by hand (not through activation), with `option` if one is given, and
  // waits until it owns the name.
  void StartServer(const char* option = nullptr) {
    StartServerOn(QDBusConnection::sessionBus(), std::string(), server_, option);
  }

  // The same on the bus that `bus` is connected to, at `address` (empty: the session bus).
  static void StartServerOn(const QDBusConnection& bus, const std::string& address, pid_t& pid,
                            const char* option = nullptr) {
    pid = fork();
    if (pid == 0) {
      if (!address.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
      execl(CONTRACT_SERVER_PATH, CONTRACT_SERVER_PATH, option, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until it owns the name or has ended. A sanitizer build on a machine whose every core is
    // busy can take many seconds to start, so the limit only bounds a server that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (!NameHasOwner(bus) && std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0)
          << "the contract server ended before it owned its name, status " << status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(NameHasOwner(bus)) << "the contract server did not own its name within 120 s";
  }

  static bool NameHasOwner(const QDBusConnection& bus = QDBusConnection::sessionBus()) {
    return bus.interface()->isServiceRegistered(kName).value();
  }

  static QStringList ServerLog(const QDBusConnection& bus = QDBusConnection::sessionBus()) {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, "/ZEB2/OLE", kName, "GetLog");
    return QDBusReply<QStringList>(bus.call(call)).value();
  }

  static void Stop(pid_t& pid) {
    if (pid <= 0)
      return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

  testsupport::RecordingMessageBox box_;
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
    // The engine process that answered, by its connection's unique name.
    const QString owner = QDBusConnection::sessionBus().interface()->serviceOwner(kName).value();
    EXPECT_TRUE(owner.startsWith(QLatin1Char(':')));
    EXPECT_EQ(macro.Answerer(), owner.toStdString());
  }
  EXPECT_TRUE(box_.texts.empty());
  EXPECT_EQ(ServerLog(), (QStringList{"CreateCommand(n)", "LoadCommand(is)", "RequestCommand(is)",
                                      "DestroyCommand(i)"}));
}

// The query that activates the engine waits as long as the engine takes to start (here until
// a second past the 5 s of a call has gone by), and says that it waits; the calls after it keep
// the 5 s timeout. An engine that fails to start gives the usual failure of construction.
TEST_F(BusQueryTest, ActivationWaitsForAnEngineThatStartsSlowly) {
  struct Row {
    const char* what;
    std::string exec;
    bool created;
  };
  const Row rows[] = {
      {"exits without owning it", "/bin/sh -c \"exit 3\"", false},
      {"owns its name once a call's timeout has passed", bus_->GatedExec(CONTRACT_SERVER_PATH),
       true},
  };  // the one that starts comes last: it stays running
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bus_->AddService(kName, row.exec);
    box_.texts.clear();
    std::vector<bool> told;
    std::optional<engine::CMacro> macro;
    std::optional<core::Error> error;
    {
      // The gated engine is let go a second after the call's own timeout, so that only a wait
      // past that timeout can see it; the event loop runs while the activation waits.
      const platform::ScopedActivationWatch watching([&](bool waiting) {
        told.push_back(waiting);
        if (waiting && row.created)
          QTimer::singleShot(platform::kBusCallTimeoutMs + 1000, [this] { bus_->OpenGate(); });
      });
      error = testsupport::ErrorThrownBy([&] { macro.emplace(); });
    }
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    if (!row.created) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Number(), core::kCannotCreateObject);
      EXPECT_EQ(box_.texts, std::vector<std::string>{"Could not construct interface to Velmora."});
      continue;
    }
    ASSERT_FALSE(error) << error->Description();
    EXPECT_TRUE(box_.texts.empty());
    // The server answers after 6 s: a NoReply shows that the call gave up at its own 5 s,
    // not at the activation's 120 s, however slowly a busy machine runs.
    macro->Cmd("hang");
    const auto hung = testsupport::ErrorThrownBy([&] { macro->Execute(); });
    ASSERT_TRUE(hung);
    EXPECT_EQ(hung->BusName(), "org.freedesktop.DBus.Error.NoReply")
        << "a call after the activation waited longer than its own timeout";
  }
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
  // Ticks are delivered only by a running event loop: any at all show that it ran.
  EXPECT_GE(ticks - before, 1) << "the event loop stood still during the call";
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

// Replies that do not keep to the contract: what converts is taken, what does not is a type
// mismatch that leaves the caller's variable as it was, and a reply that stops early leaves the
// later by-reference arguments as they were.
TEST_F(BusQueryTest, RepliesOutsideTheContractConvertOrFailWithTypeMismatch) {
  StartServer();
  const auto server = platform::CreateObject(kName);
  struct Row {
    const char* script;
    std::int32_t error;  // 0: none
    platform::Value ran;
    int handleOffset;  // the handle written back, relative to the one sent
    const char* reply;
  };
  const Row rows[] = {
      {"short reply", 0, true, 0, "before"},
      {"variants", 0, true, 0, "in a variant"},
      {"wrong types", core::kTypeMismatch, {}, 1, "before"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    std::array create{platform::Argument::ByValue(std::int16_t{1})};
    const std::int32_t sent = std::get<std::int32_t>(server->Call("CreateCommand", create));
    std::array load{platform::Argument::ByValue(sent),
                    platform::Argument::ByValue(std::string(row.script))};
    server->Call("LoadCommand", load);
    platform::Value handle = sent;
    platform::Value reply = std::string("before");
    std::array request{platform::Argument::ByReference(handle),
                       platform::Argument::ByReference(reply)};
    platform::Value ran;
    const auto error =
        testsupport::ErrorThrownBy([&] { ran = server->Call("RequestCommand", request); });
    if (row.error != 0) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->Number(), row.error);
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(ran, row.ran);
    }
    EXPECT_EQ(handle, platform::Value(sent + row.handleOffset));
    EXPECT_EQ(reply, platform::Value(std::string(row.reply)));
  }
}

// Values at the edge of what the bus carries, through the whole link to a real server: a
// script the bus cannot carry as it is never reaches the engine cut short or changed, and a
// handle outside 32 bits is an overflow, never a handle wrapped modulo 2^32.
TEST_F(BusQueryTest, ValuesTheContractCannotCarryFailWithoutReachingTheEngineChanged) {
  struct Row {
    const char* what;
    const char* serverOption;
    std::string script;  // empty: construction is what fails
    std::int32_t error;
    const char* box;
  };
  const Row rows[] = {
      {"a script with a NUL byte", nullptr, std::string("a\0b", 3), core::kTypeMismatch,
       "Could not create macro command."},
      {"a script that is not UTF-8", nullptr, "a\xff", core::kTypeMismatch,
       "Could not create macro command."},
      {"a handle of u:3000000000", "--create-reply=u:3000000000", "", core::kOverflow,
       "Could not construct interface to Velmora."},
      {"a handle of x:4294967303", "--create-reply=x:4294967303", "", core::kOverflow,
       "Could not construct interface to Velmora."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartServer(row.serverOption);
    box_.texts.clear();
    const auto error = testsupport::ErrorThrownBy([&] {
      engine::CMacro macro;
      macro.Cmd(row.script);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), row.error);
    ASSERT_FALSE(box_.texts.empty());
    EXPECT_EQ(box_.texts.front(), row.box);
    EXPECT_FALSE(ServerLog().contains("LoadCommand(is)")) << "the engine was sent the script";
    Stop(server_);
    for (int i = 0; i < 500 && NameHasOwner(); ++i)
      QTest::qWait(10);
  }
}

// The monitor's own timeout, not the bus library's default, ends the wait for a hung server.
TEST_F(BusQueryTest, AHungServerFailsTheCallWithNoReply) {
  StartServer();
  engine::CMacro macro;
  macro.Cmd("hang");  // the server answers after 6 s
  const auto error = testsupport::ErrorThrownBy([&] { macro.Execute(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kEngineCallFailed);
  EXPECT_EQ(error->BusName(), "org.freedesktop.DBus.Error.NoReply");
}

// A bus daemon that dies under a waiting call fails it as Disconnected, without waiting for
// the timeout.
TEST_F(BusQueryTest, ABusDaemonThatDiesDuringACallFailsItAsDisconnected) {
  StartServer();
  engine::CMacro macro;
  macro.Cmd("sleep");  // 300 ms
  QTimer::singleShot(50, [this] { bus_->Stop(); });
  const auto error = testsupport::ErrorThrownBy([&] { macro.Execute(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kEngineCallFailed);
  EXPECT_EQ(error->BusName(), "org.freedesktop.DBus.Error.Disconnected");
}

// After the daemon has gone, the next query fails at once: the first call finds the connection
// closed (Disconnected), or the creation finds no bus (429); never a wait for NoReply.
TEST_F(BusQueryTest, ABusDaemonThatHasGoneFailsTheNextQueryAtOnce) {
  StartServer();
  { engine::CMacro macro; }  // the name is known to have an owner now
  bus_->Stop();
  Stop(server_);
  for (const bool eventsRanMeanwhile : {false, true}) {
    SCOPED_TRACE(eventsRanMeanwhile ? "the loop saw the close" : "straight after");
    if (eventsRanMeanwhile)
      QTest::qWait(100);
    const auto error = testsupport::ErrorThrownBy([] {
      engine::CMacro macro;
      macro.Cmd("rtar 2 1 66,dde: putv ov00");
      macro.Execute();
    });
    ASSERT_TRUE(error);
    if (error->Number() == core::kEngineCallFailed) {
      EXPECT_EQ(error->BusName(), "org.freedesktop.DBus.Error.Disconnected");
    } else {
      EXPECT_EQ(error->Number(), core::kCannotCreateObject);
    }
  }
}

// With a bus address, the engine is looked for there and nowhere else, even where the session
// bus has one too.
TEST_F(BusQueryTest, WithABusAddressTheCallsGoToThatBusOnly) {
  StartServer();  // on the session bus
  const std::string session = bus_->Address();
  testsupport::PrivateBus other;
  setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);  // PrivateBus took it over
  const QDBusConnection otherBus =
      QDBusConnection::connectToBus(QString::fromStdString(other.Address()), "other");
  pid_t otherServer = -1;
  StartServerOn(otherBus, other.Address(), otherServer);

  platform::InstallBusAutomation(other.Address());
  {
    engine::CMacro macro;
    macro.Cmd("rtar 2 1 66,dde: putv ov00");
    macro.Execute();
    EXPECT_EQ(macro.Result(), "reply to rtar 2 1 66,dde: putv ov00");
  }
  EXPECT_EQ(ServerLog(otherBus).size(), 4);
  EXPECT_TRUE(ServerLog().isEmpty()) << "a call reached the session bus's server";
  EXPECT_TRUE(box_.texts.empty());
  Stop(otherServer);
}

// A peer that fails the handshake fails the first query within the call's 5 s, with the usual
// failure of construction, while the event loop runs: never sd-bus's 90 s for authentication,
// never a spin. Where this side can tell why, the error says so.
TEST_F(BusQueryTest, APeerThatFailsTheHandshakeFailsTheFirstQueryWithinItsOwnTimeout) {
  using Behaviour = FakePeer::Behaviour;
  const Behaviour silent = [](int connection, int stop) {
    FakePeer::ReadUntil(connection, stop, "never sent");
  };
  const Behaviour garbage = [](int connection, int stop) {
    if (FakePeer::ReadUntil(connection, stop, "\r\n"))
      FakePeer::Write(connection, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    FakePeer::ReadUntil(connection, stop, "never sent");
  };
  // Accepts the authentication, then goes away while Hello waits for its answer.
  const Behaviour goneDuringHello = [](int connection, int stop) {
    if (!FakePeer::ReadUntil(connection, stop, "BEGIN\r\n"))
      return;
    FakePeer::Write(connection, "OK 0123456789abcdef0123456789abcdef\r\nAGREE_UNIX_FD\r\n");
    FakePeer::ReadUntil(connection, stop, "Hello");
  };
  struct Row {
    const char* what;
    Behaviour peer;   // none: the TCP bus
    const char* why;  // in the error's description; empty: any reason
    bool waitsForTimeout;
  };
  const Row rows[] = {
      {"a silent peer", silent, "no answer from the bus within 5000 ms of connecting", true},
      {"a peer that speaks garbage", garbage, "", false},
      {"a TCP bus with cookie authentication only", nullptr, "authentication was rejected", false},
      {"a bus that goes away during Hello", goneDuringHello, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<FakePeer> peer;
    std::optional<CookieOnlyTcpBus> tcpBus;
    if (row.peer) {
      peer.emplace(bus_->Folder(), row.peer);
      platform::InstallBusAutomation(peer->Address());
    } else {
      tcpBus.emplace(bus_->Folder());
      platform::InstallBusAutomation(tcpBus->Address());
    }
    box_.texts.clear();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(100);
    const auto started = std::chrono::steady_clock::now();
    const auto error = testsupport::ErrorThrownBy([] { engine::CMacro macro; });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), core::kCannotCreateObject);
    EXPECT_NE(error->Description().find(row.why), std::string::npos) << error->Description();
    EXPECT_EQ(box_.texts, std::vector<std::string>{"Could not construct interface to Velmora."});
    // Ended by the program's own 5 s, not by sd-bus's 25 s call or 90 s authentication
    // default; the bound leaves a busy machine room.
    EXPECT_LT(took, std::chrono::seconds(20));
    // The loop went on meanwhile: through a wait to the timeout, a timer of 100 ms ticked again
    // and again, however slowly a busy machine runs it.
    if (row.waitsForTimeout) {
      EXPECT_GE(ticks, 3) << "the event loop stood still while the link connected";
    }
  }
}

TEST_F(BusQueryTest, ABusAddressWithNothingBehindItFailsTheFirstQueryWith429) {
  platform::InstallBusAutomation("unix:path=" + bus_->Folder() + "/nothing-here");
  const auto error = testsupport::ErrorThrownBy([] { engine::CMacro macro; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Number(), core::kCannotCreateObject);
}

}  // namespace
