#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <functional>

namespace velmora {

// Builds and sends answers on a thread of its own, in the order they are handed over, so that
// marshalling a large reply (some milliseconds for 2 MiB) does not hold up the event loop that
// serves the other connections.
class AnswerSender : public QObject {
 public:
  explicit AnswerSender(const QDBusConnection& bus, QObject* parent = nullptr);
  ~AnswerSender() override;

  // Builds the answer with `build` and sends it, on the sender's thread; then runs `sent`, and
  // destroys it, in the thread of this object.
  void Send(std::function<QDBusMessage()> build, std::function<void()> sent);

 private:
  QDBusConnection bus_;
  QThread thread_;
  QObject* worker_;  // lives in thread_
};

}  // namespace velmora
