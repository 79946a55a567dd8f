#include "platform/qt/quit_on_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <cstdio>

#include "platform/qt/event_wait.h"

namespace platform {
namespace {

int wakeUp[2] = {-1, -1};  // the handler writes to [0]; the event loop reads [1]
bool requested = false;

// Inside a handler: a call waiting for its reply, or a nested event loop (a message box's).
// The application's own loop is level 1, or 0 while none runs yet.
bool InsideHandler() {
  return Waiting() || QThread::currentThread()->loopLevel() > 1;
}

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeUp[0], &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals() {
  if (wakeUp[0] >= 0)
    return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
    return;
  auto* notifier =
      new QSocketNotifier(wakeUp[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeUp[1], &byte, 1);
    requested = true;
    if (InsideHandler()) {
      // Unwinding would end the waiting call as a failure, with its boxes; leaving here ends
      // the program as the user asked. Written data is on its way already; stdio's is flushed.
      std::fflush(nullptr);
      ::_exit(0);
    }
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested() {
  return requested;
}

}  // namespace platform
