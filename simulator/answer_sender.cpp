#include "simulator/answer_sender.h"

#include <QMetaObject>
#include <utility>

namespace velmora {

AnswerSender::AnswerSender(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus), worker_(new QObject) {
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

AnswerSender::~AnswerSender() {
  thread_.quit();
  thread_.wait();
}

void AnswerSender::Send(std::function<QDBusMessage()> build, std::function<void()> sent) {
  QMetaObject::invokeMethod(
      worker_,
      [this, build = std::move(build), sent = std::move(sent)]() mutable {
        bus_.send(build());
        // Back in this object's thread, dropped if it is gone; moved, so that what `sent`
        // holds goes in that thread too.
        QMetaObject::invokeMethod(this, std::move(sent), Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace velmora
