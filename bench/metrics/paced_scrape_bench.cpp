// What one scrape costs the thread that answers it when scrapes come at a scraper's pace (10 a
// second unless told), not back to back: between two of them the caches have gone cold, and
// that, not the work itself, is most of the cost. Piece by piece, from the floor up:
//
//   a bare socket            an epoll thread of this program that answers every request with a
//                            ready answer of the same size: what any server pays at least
//   + the process's figures  and reads this process's figures from /proc for each
//   libmicrohttpd, fixed     the exporter serving a text that never changes
//   + the monitor's figures  the figures changed before each scrape, serialized for it
//   + the process's figures  and this process's figures read from /proc, as the monitor serves
//                            (what the exporter's thread costs the monitor)
//
// Each on a kept connection, as Prometheus scrapes (connected again when the server has closed
// it as idle, and that counted). Prints the answering thread's CPU per
// scrape, to the nanosecond (its schedstat), and what it comes to in a second at that pace.
// Run: metrics_paced_scrape_bench [SCRAPES] [PER_SECOND]   (default 100 at 10 a second)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/metrics/tick_figures.h"
#include "metrics/metrics_exporter.h"
#include "metrics/monitor_figures.h"
#include "metrics/process_figures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds the thread `tid` of this process has run.
long long RunTime(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  long long nanoseconds = 0;
  stat >> nanoseconds;
  return nanoseconds;
}

// The thread libmicrohttpd started for the exporter once it has named itself, or 0.
long NamedExporterThread() {
  DIR* tasks = ::opendir("/proc/self/task");
  long found = 0;
  while (const dirent* entry = tasks != nullptr ? ::readdir(tasks) : nullptr) {
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("MHD", 0) == 0)
      found = std::atol(entry->d_name);
  }
  if (tasks != nullptr)
    ::closedir(tasks);
  return found;
}

long ExporterThread() {
  for (int tries = 0; tries < 100; ++tries) {
    if (const long tid = NamedExporterThread(); tid != 0)
      return tid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

int ConnectTo(int port) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(client);
    return -1;
  }
  return client;
}

// Reads one whole answer: its headers, then as much body as their Content-Length says.
bool ReadAnswer(int client) {
  std::string answer;
  char buffer[65536];
  std::size_t headers = std::string::npos;
  std::size_t length = 0;
  while (headers == std::string::npos || answer.size() < headers + length) {
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0)
      return false;
    answer.append(buffer, static_cast<std::size_t>(got));
    if (headers == std::string::npos && (headers = answer.find("\r\n\r\n")) != std::string::npos) {
      headers += 4;
      const std::size_t field = answer.find("Content-Length: ");
      if (field == std::string::npos || field > headers)
        return false;
      length = std::strtoul(answer.c_str() + field + 16, nullptr, 10);
    }
  }
  return true;
}

struct Pace {
  int scrapes;
  double perSecond;
};

// Scrapes `port` at the pace, calling `before` ahead of each, and prints the answering
// thread's CPU per scrape.
void Measure(const char* what, int port, long tid, const Pace& pace,
             const std::function<void(int)>& before) {
  const std::string request =
      "GET /metrics HTTP/1.1\r\nHost: bench\r\nAccept: text/plain\r\nUser-Agent: bench\r\n\r\n";
  int client = ConnectTo(port);
  const auto exchange = [&] {
    return client >= 0 &&
           ::send(client, request.data(), request.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(request.size()) &&
           ReadAnswer(client);
  };
  const auto gap = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / pace.perSecond));
  long long used = 0;
  bool whole = client >= 0;
  Clock::time_point next = Clock::now();
  // The first scrape warms the connection up and is not counted.
  for (int n = 0; whole && n <= pace.scrapes; ++n) {
    std::this_thread::sleep_until(next);
    next += gap;
    before(n);
    const long long start = RunTime(tid);
    whole = exchange();
    if (!whole) {
      // Closed by the server as idle (a slow pace): connected again, as a scraper would.
      ::close(client);
      client = ConnectTo(port);
      whole = exchange();
    }
    if (n > 0)
      used += RunTime(tid) - start;
  }
  if (client >= 0)
    ::close(client);
  const double perScrape = static_cast<double>(used) / pace.scrapes / 1e3;
  if (whole)
    std::printf("%-26s %7.1f us a scrape, %6.3f ms of CPU a second\n", what, perScrape,
                perScrape * pace.perSecond / 1e3);
  else
    std::printf("%-26s the exchange broke off\n", what);
}

// A listening socket on loopback answered by a thread of its own with `answer`, whatever is
// asked, after `work` for each request.
class BareSocket {
 public:
  BareSocket(std::string answer, std::function<void()> work)
      : answer_(std::move(answer)), work_(std::move(work)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
    while (tid_ == 0)
      std::this_thread::yield();
  }
  ~BareSocket() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  long Tid() const { return tid_; }

 private:
  void Serve() {
    tid_ = ::gettid();
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, listener_, &event);
    char buffer[4096];
    while (!stop_) {
      epoll_event ready[8];
      const int count = ::epoll_wait(poller, ready, 8, 100);
      for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == listener_) {
          const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
          if (connection >= 0) {
            event.data.fd = connection;
            ::epoll_ctl(poller, EPOLL_CTL_ADD, connection, &event);
          }
        } else if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
          ::close(fd);
        } else {
          work_();
          if (::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL) < 0)
            ::close(fd);
        }
      }
    }
    ::close(poller);
  }

  std::string answer_;
  std::function<void()> work_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<long> tid_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const Pace pace{argc > 1 ? std::atoi(argv[1]) : 100, argc > 2 ? std::atof(argv[2]) : 10.0};
  if (pace.scrapes <= 0 || pace.perSecond <= 0) {
    std::fprintf(stderr, "usage: %s [SCRAPES] [PER_SECOND]\n", argv[0]);
    return 2;
  }
  metrics::MonitorFigures figures;
  figures.SetEngineLocation({});
  metrics::ProcessFigures process;
  bench::TickWithASample(figures, 0);
  // A text as long as the monitor's.
  const std::string text = figures.Exposition() + process.Exposition();
  std::printf("%d scrapes at %g a second, a text of %zu bytes\n", pace.scrapes, pace.perSecond,
              text.size());
  const auto nothing = [](int) {};
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(text.size()) + "\r\n\r\n" + text;
  const auto bare = [&](const char* what, const std::function<void()>& work) {
    const BareSocket socket(answer, work);
    Measure(what, socket.Port(), socket.Tid(), pace, nothing);
  };
  bare("a bare socket", [] {});
  bare("+ the process's figures", [&process] { process.Exposition(); });
  const auto serve = [&](const char* what, metrics::MetricsExporter::Exposition exposition,
                         const std::function<void(int)>& before) {
    std::string error;
    const auto exporter = metrics::MetricsExporter::Start("127.0.0.1:0", exposition, error);
    if (!exporter) {
      std::printf("%-26s %s\n", what, error.c_str());
      return;
    }
    Measure(what, exporter->Port(), ExporterThread(), pace, before);
  };
  serve(
      "libmicrohttpd, fixed", [&text] { return text; }, nothing);
  const auto change = [&figures](int n) { bench::TickWithASample(figures, n); };
  serve(
      "+ the monitor's figures", [&figures] { return figures.Exposition(); }, change);
  serve(
      "+ the process's figures",
      [&figures, &process] { return figures.Exposition() + process.Exposition(); }, change);
  return 0;
}
