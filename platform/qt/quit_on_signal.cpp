#include "platform/qt/quit_on_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "platform/qt/event_wait.h"

namespace platform {
namespace {

int wakeUp[2] = {-1, -1};  // the handler writes to [0]; the event loop reads [1]
bool requested = false;
std::function<void()> lastWords;  // run before the process ends inside a handler

// Inside a handler: a call waiting for its reply, or a nested event loop (a message box's).
// The application's own loop is level 1, or 0 while none runs yet.
bool InsideHandler() {
  return Waiting() || QThread::currentThread()->loopLevel() > 1;
}

void QuitAsAsked() {
  if (InsideHandler()) {
    // Unwinding would end the waiting call as a failure, with its boxes; leaving here ends
    // the program as the user asked. Written data is on its way already; stdio's is flushed.
    if (lastWords)
      lastWords();
    std::fflush(nullptr);
    ::_exit(0);
  }
  QCoreApplication::exit(0);
}

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeUp[0], &byte, 1);
}

}  // namespace

struct QuitOnTerminationSignals::Installed {
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previousTerm {};
  struct sigaction previousInt {};
};

QuitOnTerminationSignals::QuitOnTerminationSignals(std::function<void()> beforeEnd) {
  if (wakeUp[0] >= 0)
    return;  // installed already, by an enclosing scope
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
    return;
  installed_ = std::make_unique<Installed>();
  lastWords = std::move(beforeEnd);
  installed_->notifier = std::make_unique<QSocketNotifier>(wakeUp[1], QSocketNotifier::Read);
  QObject::connect(installed_->notifier.get(), &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeUp[1], &byte, 1);
    requested = true;
    QuitAsAsked();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &installed_->previousTerm);
  sigaction(SIGINT, &action, &installed_->previousInt);
}

QuitOnTerminationSignals::~QuitOnTerminationSignals() {
  if (!installed_)
    return;
  sigaction(SIGTERM, &installed_->previousTerm, nullptr);
  sigaction(SIGINT, &installed_->previousInt, nullptr);
  installed_->notifier.reset();
  lastWords = {};
  ::close(wakeUp[0]);
  ::close(wakeUp[1]);
  wakeUp[0] = wakeUp[1] = -1;
}

bool TerminationRequested() {
  return requested;
}

void QuitNow() {
  QuitAsAsked();
}

}  // namespace platform
