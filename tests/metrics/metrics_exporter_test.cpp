// The metrics exporter on loopback: what it answers to which request, where it can listen and
// what it says when it cannot, clients that hold connections without asking, its end, and
// scrapes while the window's thread changes the figures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/metrics_exporter.h"
#include "metrics/monitor_figures.h"
#include "metrics/process_figures.h"
#include "tests/metrics/exposition.h"

namespace {

using metrics::MetricsExporter;
using metricstest::ValueOf;

// Starts real exporters and talks to them over plain sockets, so that status, headers and closing
// are judged by the bytes a client receives. A request goes from Request through Connect to
// Exchange, which closes the socket, and Parse splits the raw answer; Scrape joins these steps for
// /metrics. A failed connection travels on as -1, then as an empty answer, then as status 0, and
// shows up in the test's own expectations. Most tests serve a fixed text; the last two serve live
// figures, one of them while they change.
constexpr char kText[] = "# TYPE tavrel_ticks_total counter\ntavrel_ticks_total 3\n";
constexpr int kWaitSeconds = 5;  // a server that does not answer fails the test, not hangs it

// A client socket of `family` bound to `source` (any address when empty), with receive and
// send timeouts; -1 when it cannot be made.
int Client(int family, const std::string& source = {}) {
  // Close-on-exec keeps the socket out of child processes, where an inherited copy would hold the
  // connection open after it is closed here.
  const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A read that runs into this limit returns -1 with errno EAGAIN, which the tests can tell from a
  // close by the server (0) or a reset (ECONNRESET).
  timeval limit{kWaitSeconds, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (!source.empty()) {
    // The port stays 0, so the system picks a free one and many clients can share one source
    // address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (::bind(client, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(client);
      return -1;
    }
  }
  return client;
}

// A connected client to 127.0.0.1:port from `source`, or -1.
int Connect(int port, const std::string& source = "127.0.0.1") {
  // When the source cannot be bound this is already -1; the test before connect passes it on to
  // the caller.
  const int client = Client(AF_INET, source);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(client);
    return -1;
  }
  return client;
}

// Everything the server sends until it closes, or until it stops sending for kWaitSeconds.
std::string ReadAll(int client) {
  std::string answer;
  char buffer[4096];
  ssize_t got;
  // A close gives 0 and a timeout gives -1. Both end the loop and keep what has arrived, so the
  // caller cannot tell a slow end from a proper one.
  while ((got = ::read(client, buffer, sizeof buffer)) > 0)
    answer.append(buffer, static_cast<std::size_t>(got));
  return answer;
}

// The raw answer to `request` sent on `client`, which is closed afterwards; empty when the
// request could not be sent.
std::string Exchange(int client, const std::string& request) {
  std::string answer;
  // Accepts the -1 of a failed Connect, so calls can be nested without a check between them. A
  // partly written request counts as not sent.
  if (client >= 0 &&
      ::write(client, request.data(), request.size()) == static_cast<ssize_t>(request.size()))
    answer = ReadAll(client);
  if (client >= 0)
    ::close(client);
  return answer;
}

// Asking for the connection to be closed is what lets ReadAll finish at once; on a connection kept
// open it would wait out the receive timeout.
std::string Request(const std::string& method, const std::string& path) {
  return method + " " + path + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
}

struct Answer {
  int status = 0;                             // 0: no HTTP answer
  std::map<std::string, std::string> header;  // names in lower case
  std::string body;
};

// Gives status 0 until the blank line after the headers has arrived, so it can also be called on
// an answer still being received. The body is whatever follows that line and is not cut to
// Content-Length.
Answer Parse(const std::string& raw) {
  Answer answer;
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos)
    return answer;
  // In "HTTP/1.1 200 OK" the version and the space take positions 0 to 8, so the status is the
  // three characters from 9.
  answer.status = std::stoi(raw.substr(9, 3));
  // Starts after the status line. The last header's line break is the one found at end, so at then
  // becomes end + 2 and the loop stops.
  for (std::size_t at = raw.find("\r\n") + 2; at < end;) {
    const std::size_t next = raw.find("\r\n", at);
    const std::string line = raw.substr(at, next - at);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive in HTTP; lowering them lets the tests look them up by one
    // spelling.
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    answer.header[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    at = next + 2;
  }
  answer.body = raw.substr(end + 4);
  return answer;
}

Answer Scrape(int port, const std::string& source = "127.0.0.1") {
  return Parse(Exchange(Connect(port, source), Request("GET", "/metrics")));
}

// Uses EXPECT because ASSERT needs a function returning void. The result can therefore be null,
// and each caller asserts that it is not before using it.
std::unique_ptr<MetricsExporter> StartOrFail(const std::string& address,
                                             MetricsExporter::Exposition exposition) {
  std::string error;
  auto exporter = MetricsExporter::Start(address, std::move(exposition), error);
  EXPECT_NE(exporter, nullptr) << error;
  EXPECT_TRUE(error.empty()) << error;
  return exporter;
}

// Port 0 lets the system choose a free port, so tests running side by side do not collide; Port()
// tells which one it was.
std::unique_ptr<MetricsExporter> StartOnLoopback() {
  return StartOrFail("127.0.0.1:0", [] { return std::string(kText); });
}

TEST(MetricsExporter, AnswersTheFiguresAtMetricsByMethod) {
  const auto exporter = StartOnLoopback();
  ASSERT_NE(exporter, nullptr);
  ASSERT_GT(exporter->Port(), 0);
  // The body is complete and matches its Content-Length of 3, so the expected 405 is about the
  // method and not about a malformed request.
  const std::string post =
      "POST /metrics HTTP/1.1\r\nHost: test\r\nConnection: close\r\n"
      "Content-Length: 3\r\n\r\na=b";
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* body;   // null: not checked
    const char* allow;  // the Allow header; null where there is none
  } rows[] = {
      {"GET", Request("GET", "/metrics"), 200, kText, nullptr},
      {"a query string changes nothing", Request("GET", "/metrics?name=x"), 200, kText, nullptr},
      {"HEAD: the headers alone", Request("HEAD", "/metrics"), 200, "", nullptr},
      {"POST with a body", post, 405, nullptr, "GET, HEAD"},
      {"PUT", Request("PUT", "/metrics"), 405, nullptr, "GET, HEAD"},
      {"DELETE", Request("DELETE", "/metrics"), 405, nullptr, "GET, HEAD"},
      {"OPTIONS", Request("OPTIONS", "/metrics"), 405, nullptr, "GET, HEAD"},
      {"the root", Request("GET", "/"), 404, nullptr, nullptr},
      {"below /metrics", Request("GET", "/metrics/"), 404, nullptr, nullptr},
      {"further below", Request("GET", "/metrics/x"), 404, nullptr, nullptr},
      {"a longer name", Request("GET", "/metricsx"), 404, nullptr, nullptr},
      {"a page", Request("GET", "/index.html"), 404, nullptr, nullptr},
      {"another path and method", Request("POST", "/"), 404, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string raw = Exchange(Connect(exporter->Port()), row.request);
    // Not const, because looking up a header with [] inserts an empty value when it is absent; a
    // missing header then fails the comparison instead of throwing.
    Answer answer = Parse(raw);
    EXPECT_EQ(answer.status, row.status) << raw;
    if (row.body != nullptr) {
      EXPECT_EQ(answer.body, row.body);
    }
    if (row.allow != nullptr) {
      EXPECT_EQ(answer.header["allow"], row.allow);
    } else {
      EXPECT_EQ(answer.header.count("allow"), 0u);
    }
    if (row.status == 200) {
      EXPECT_EQ(answer.header["content-type"], "text/plain; version=0.0.4; charset=utf-8");
      // This holds for HEAD too: its body is empty, yet Content-Length is the size that GET would
      // send.
      EXPECT_EQ(answer.header["content-length"], std::to_string(std::string(kText).size()));
    }
  }
}

// One whole answer on a connection that stays open: its headers, then Content-Length bytes.
Answer ReadOneAnswer(int client) {
  std::string raw;
  char buffer[4096];
  // Parses everything received so far again after each read, since headers and body may arrive in
  // pieces. ReadAll would not do here: it returns only on a close or a timeout.
  for (;;) {
    const Answer answer = Parse(raw);
    if (answer.status != 0 && answer.header.count("content-length") != 0 &&
        answer.body.size() >= std::stoul(answer.header.at("content-length")))
      return answer;
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    // A close or a timeout before the answer is whole gives status 0.
    if (got <= 0)
      return Answer{};
    raw.append(buffer, static_cast<std::size_t>(got));
  }
}

// Two scrapes on one connection, as Prometheus keeps it open between them.
TEST(MetricsExporter, KeepsAConnectionOpenForTheNextScrape) {
  const auto exporter = StartOnLoopback();
  ASSERT_NE(exporter, nullptr);
  const int client = Connect(exporter->Port());
  ASSERT_GE(client, 0);
  // Without a Connection header an HTTP/1.1 connection stays open by default, which the second
  // write and answer depend on.
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: test\r\n\r\n";
  for (int scrape = 1; scrape <= 2; ++scrape) {
    SCOPED_TRACE(scrape);
    ASSERT_EQ(::write(client, request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    const Answer answer = ReadOneAnswer(client);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kText);
  }
  ::close(client);
}

TEST(MetricsExporter, ServesIpv6Loopback) {
  // Binding a socket to ::1 shows whether this machine has the address, so that its absence skips
  // the test instead of failing it.
  const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool haveV6 =
      probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0)
    ::close(probe);
  if (!haveV6)
    GTEST_SKIP() << "this machine has no IPv6 loopback";

  const auto exporter = StartOrFail("[::1]:0", [] { return std::string(kText); });
  ASSERT_NE(exporter, nullptr);
  const int client = Client(AF_INET6);
  // The address used for the probe serves again as the destination, now with the exporter's port.
  loopback.sin6_port = htons(static_cast<std::uint16_t>(exporter->Port()));
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  const Answer answer = Parse(Exchange(client, Request("GET", "/metrics")));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kText);
  EXPECT_EQ(Connect(exporter->Port()), -1) << "[::1] is not served on IPv4";
}

// With this Linux setting on, binding a foreign address succeeds and the error under test cannot
// arise. A file that is missing or unreadable counts as off.
bool NonLocalBindAllowed() {
  std::ifstream setting("/proc/sys/net/ipv4/ip_nonlocal_bind");
  int allowed = 0;
  return setting >> allowed && allowed != 0;
}

TEST(MetricsExporter, SaysWhyAnAddressCannotBeServed) {
  const auto first = StartOnLoopback();
  ASSERT_NE(first, nullptr);
  // The first exporter stays alive through the whole test, which keeps this port taken.
  const std::string taken = "127.0.0.1:" + std::to_string(first->Port());
  const struct {
    std::string address;
    const char* why;
  } rows[] = {
      {taken, "the address is in use"},
      // TEST-NET-1: never one of this machine's addresses.
      {"192.0.2.1:9464", "the address is not one of this machine's"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    if (row.address != taken && NonLocalBindAllowed())
      continue;  // this machine binds any address
    std::string error;
    EXPECT_EQ(MetricsExporter::Start(
                  row.address, [] { return std::string(); }, error),
              nullptr);
    EXPECT_EQ(error, "Cannot serve metrics at " + row.address + ": " + row.why);
  }
  EXPECT_EQ(Scrape(first->Port()).status, 200) << "the first one serves on";
}

// Connections that ask nothing, or only half, cost a slot each and nothing else: a scrape
// from elsewhere is answered beside them, and one address gets no more than its share.
TEST(MetricsExporter, HeldConnectionsDoNotHoldUpAScrape) {
  const auto exporter = StartOnLoopback();
  ASSERT_NE(exporter, nullptr);
  const int port = exporter->Port();
  std::vector<int> held;
  constexpr int kAddresses = 4;
  for (int address = 1; address <= kAddresses; ++address) {
    const std::string source = "127.0.1." + std::to_string(address);
    for (unsigned n = 0; n < MetricsExporter::kConnectionsPerAddress; ++n) {
      const int client = Connect(port, source);
      ASSERT_GE(client, 0) << source << " connection " << n;
      // Odd connections stop in the middle of a header, even ones send nothing, so both kinds of
      // waiting are held at every address.
      if (n % 2 == 1) {
        const std::string half = "GET /metrics HTTP/1.1\r\nHost: te";
        ASSERT_EQ(::write(client, half.data(), half.size()), static_cast<ssize_t>(half.size()));
      }
      held.push_back(client);
    }
  }
  // This source holds no connection yet, so its own share is free while four other addresses have
  // used up theirs.
  const Answer answer = Scrape(port, "127.0.0.2");
  EXPECT_EQ(answer.status, 200) << "a scrape beside " << held.size() << " held connections";
  EXPECT_EQ(answer.body, kText);

  // One more from an address that has its share is closed at once, unanswered.
  const int further = Connect(port, "127.0.1.1");
  // Connecting still succeeds, because the system completes the handshake before the server
  // decides; the refusal shows only in the read below.
  ASSERT_GE(further, 0);
  errno = 0;
  char byte;
  const ssize_t got = ::read(further, &byte, 1);
  EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET))
      << "read gave " << got << ", errno " << errno << " (EAGAIN: still open after " << kWaitSeconds
      << " s)";
  ::close(further);
  for (const int client : held)
    ::close(client);
}

TEST(MetricsExporter, StoppingClosesEveryConnectionAndTheSocket) {
  auto exporter = StartOnLoopback();
  ASSERT_NE(exporter, nullptr);
  const int port = exporter->Port();
  const int idle = Connect(port);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(Scrape(port).status, 200);  // the idle one has been taken in meanwhile
  // Destroying the exporter has to finish the shutdown before it returns, since the checks below
  // follow at once. The idle client must see a close or a reset; a read that times out with EAGAIN
  // fails.
  exporter.reset();
  errno = 0;
  char byte;
  const ssize_t got = ::read(idle, &byte, 1);
  EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET))
      << "read gave " << got << ", errno " << errno;
  ::close(idle);
  EXPECT_EQ(Connect(port), -1) << "nothing listens once the exporter is gone";
}

// The window's thread takes samples while scrapes are served: every scrape shows one whole
// sample (its world time, totals, individuals and count agree), and none goes back.
TEST(MetricsExporter, EveryScrapeShowsOneWholeSample) {
  // Declared before the exporter, whose callback refers to it, so it is destroyed after the
  // exporter has stopped calling.
  metrics::MonitorFigures figures;
  const auto exporter = StartOrFail("127.0.0.1:0", [&figures] { return figures.Exposition(); });
  ASSERT_NE(exporter, nullptr);
  constexpr int kScrapes = 40;
  std::atomic<int> scrapes = 0;
  std::atomic<bool> done = false;
  // This list and lastSamples are plain variables: only the scraper touches them while it runs,
  // and this thread reads them after the join. The two atomics are what both threads use
  // meanwhile.
  std::vector<std::string> failures;
  double lastSamples = 0;
  std::thread scraper([&] {
    while (scrapes < kScrapes && !done) {
      const Answer answer = Scrape(exporter->Port());
      const std::string& text = answer.body;
      const auto time = ValueOf(text, "tavrel_sample_world_time_seconds");
      const auto samples = ValueOf(text, "tavrel_samples_total");
      // A scrape before the first sample has a sample count but no world time. It is valid and
      // counts as a scrape, with nothing more to compare.
      if (answer.status != 200 || !samples) {
        failures.push_back("no figures: " + text);
      } else if (time) {
        // Sample n has the world time n; an even one has one individual with totals n, n+1
        // and n+2, an odd one none.
        const double n = *time;
        const bool even = static_cast<long>(n) % 2 == 0;
        // The numbering starts at 0, so world time 4 goes with a count of 5, one individual and
        // totals 4, 5 and 6. World time 5 goes with a count of 6, no individuals and no total
        // series at all, which ValueOf reports as none.
        if (*samples != n + 1 || ValueOf(text, "tavrel_sample_individuals") != (even ? 1 : 0) ||
            ValueOf(text, "tavrel_sample_age") != (even ? std::optional(n) : std::nullopt) ||
            ValueOf(text, "tavrel_sample_energy") != (even ? std::optional(n + 1) : std::nullopt) ||
            ValueOf(text, "tavrel_sample_speed") != (even ? std::optional(n + 2) : std::nullopt))
          failures.push_back("half a sample:\n" + text);
        if (*samples < lastSamples)
          failures.push_back("samples went back from " + std::to_string(lastSamples) + ":\n" +
                             text);
        lastSamples = *samples;
      }
      ++scrapes;
    }
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int n = 0;
  // Samples are taken without a pause, to make it likely that a scrape falls in the middle of a
  // change. The time limit ends the loop when scrapes stop being answered.
  for (; scrapes < kScrapes && std::chrono::steady_clock::now() < limit; ++n) {
    using sampling::CellValue;
    sampling::ReadingsTable readings;
    sampling::TotalsRow totals;
    if (n % 2 == 0) {
      readings[0] = {CellValue::Number(n), CellValue::Text(std::to_string(n + 1)),
                     CellValue::Text(std::to_string(n + 2))};
      totals = {CellValue::Number(n), CellValue::Number(n + 1), CellValue::Number(n + 2)};
    }
    figures.TakeSample(n, readings, totals, std::chrono::system_clock::now());
    figures.CountTick();
  }
  // Must come before the join: if the time ran out first, the scraper would otherwise go on until
  // it had all its scrapes.
  done = true;
  scraper.join();
  EXPECT_EQ(scrapes, kScrapes) << "scrapes answered within 15 s";
  // Guards against an empty success: if every scrape had come before the second sample, the
  // comparisons above would have shown nothing about changes.
  EXPECT_GT(lastSamples, 1) << "the scrapes saw the samples change";
  for (const std::string& failure : failures)
    ADD_FAILURE() << failure;
}

// What the monitor serves, every family present, passes Prometheus's own check of the format
// and its naming rules.
TEST(MetricsExporter, PromtoolFindsNothingToSayAboutTheExposition) {
  constexpr char kPromtool[] = "/usr/bin/promtool";
  if (::access(kPromtool, X_OK) != 0)
    GTEST_SKIP() << kPromtool << " is absent; scripts/install-deps.sh installs Debian's prometheus";
  metrics::MonitorFigures figures;
  using sampling::CellValue;
  sampling::ReadingsTable readings;
  readings[0] = {CellValue::Number(12), CellValue::Text("500"), CellValue::Text("2")};
  // These calls give the figures something to report in each group, so that the check sees filled
  // series as well as their headers.
  figures.SetMonitoring(true);
  figures.CountTick();
  figures.ObserveQuery(std::chrono::milliseconds(3));
  figures.TakeSample(5, readings,
                     {CellValue::Number(12), CellValue::Number(500), CellValue::Number(2)},
                     std::chrono::system_clock::now());
  figures.EngineFailed(440);
  figures.EngineAnswered();
  figures.EngineRestarted();
  // The quotes and the space are deliberate: a quote inside a label value must be escaped in this
  // format, or promtool rejects the text.
  figures.SetEngineLocation({"unix:path=/tmp/a \"b\"", ""});
  metrics::ProcessFigures process;
  const auto exporter = StartOrFail(
      "127.0.0.1:0", [&figures, &process] { return figures.Exposition() + process.Exposition(); });
  ASSERT_NE(exporter, nullptr);
  const Answer answer = Scrape(exporter->Port());
  ASSERT_EQ(answer.status, 200);

  // A writable array, because mkstemp replaces the X characters in place; the command and unlink
  // then use the resulting name.
  char path[] = "/tmp/tavrel-exposition-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, answer.body.data(), answer.body.size()),
            static_cast<ssize_t>(answer.body.size()));
  ::close(file);
  // Standard error is joined to the output because popen reads only the latter, and complaints
  // would otherwise be missing from the text checked below.
  const std::string command = std::string(kPromtool) + " check metrics < " + path + " 2>&1";
  FILE* check = ::popen(command.c_str(), "r");
  ASSERT_NE(check, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, check) != nullptr)
    said += buffer;
  // Called after the output has been read to its end, so promtool cannot block on a full pipe; it
  // returns the exit status of the command.
  const int status = ::pclose(check);
  ::unlink(path);
  EXPECT_EQ(status, 0) << said << "\n" << answer.body;
  // Stricter than the exit status alone: a remark printed by a run that still ends with 0 fails
  // the test too.
  EXPECT_EQ(said, "") << answer.body;
}

}  // namespace
