// A minimal server of the engine's bus contract, for the engine link's bus tests. It owns
// ZEB2.OLE, answers the four methods with exactly the contract's signatures, and keeps a log
// of every call with the signature it arrived with (read back through GetLog). The script
// "exit" makes RequestCommand end the process in the middle of the call; "sleep" makes it
// answer 300 ms late, "hang" 6 s late (past the monitor's timeout). Three scripts make it
// answer outside the contract: "short reply" with nothing but "b", "variants" with each value
// wrapped in a "v", "wrong types" with "i", "s", "ai". With "--error-size=N", every
// RequestCommand fails with an error whose message is N characters long. With
// "--create-reply=u:N" or "--create-reply=x:N", CreateCommand answers N as an unsigned 32-bit
// or a signed 64-bit integer in its variant.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class ContractServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "ZEB2.OLE")

 public:
  qsizetype errorSize = 0;
  QVariant createReply;  // CreateCommand's answer; none: the next handle

 public slots:
  QDBusVariant CreateCommand(short kind) {
    Log("CreateCommand");
    const int handle = nextHandle_++;
    scripts_.insert(handle, QString());
    Q_UNUSED(kind);
    return QDBusVariant(createReply.isValid() ? createReply : QVariant(handle));
  }

  void LoadCommand(int handle, const QString& script) {
    Log("LoadCommand");
    if (!scripts_.contains(handle))
      return Fail();
    scripts_[handle] = script;
  }

  bool RequestCommand(int handle, const QString& reply, int& handleOut, QString& replyOut) {
    Log("RequestCommand");
    handleOut = handle;
    replyOut = reply;
    if (!scripts_.contains(handle)) {
      Fail();
      return false;
    }
    if (errorSize > 0) {
      sendErrorReply(QStringLiteral("ZEB2.OLE.Error.Huge"), QString(errorSize, QLatin1Char('x')));
      return false;
    }
    if (scripts_[handle] == QLatin1String("exit"))
      _exit(0);
    if (scripts_[handle] == QLatin1String("sleep"))
      usleep(300'000);
    if (scripts_[handle] == QLatin1String("hang"))
      sleep(6);
    if (const auto odd = OddReply(scripts_[handle], handle); !odd.isEmpty()) {
      setDelayedReply(true);  // the reply sent here replaces the slot's own
      connection().send(message().createReply(odd));
      return false;
    }
    replyOut = QStringLiteral("reply to ") + scripts_[handle];
    return true;
  }

  bool DestroyCommand(int handle) {
    Log("DestroyCommand");
    return scripts_.remove(handle) > 0;
  }

  QStringList GetLog() { return log_; }

 private:
  void Log(const char* method) {
    log_ << QString::fromLatin1(method) + QLatin1Char('(') + message().signature() +
                QLatin1Char(')');
  }
  static QList<QVariant> OddReply(const QString& script, int handle) {
    if (script == QLatin1String("short reply"))
      return {true};
    if (script == QLatin1String("variants")) {
      return {QVariant::fromValue(QDBusVariant(true)), QVariant::fromValue(QDBusVariant(handle)),
              QVariant::fromValue(QDBusVariant(QStringLiteral("in a variant")))};
    }
    if (script == QLatin1String("wrong types"))
      return {1, QString::number(handle + 1), QVariant::fromValue(QList<int>{1, 2})};
    return {};
  }
  void Fail() {
    sendErrorReply(QStringLiteral("ZEB2.OLE.Error.UnknownHandle"),
                   QStringLiteral("no such handle"));
  }

  int nextHandle_ = 7;
  QMap<int, QString> scripts_;
  QStringList log_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ContractServer server;
  for (const QString& argument : app.arguments()) {
    if (argument.startsWith(QLatin1String("--error-size=")))
      server.errorSize = argument.mid(13).toLongLong();
    if (argument.startsWith(QLatin1String("--create-reply=u:")))
      server.createReply = QVariant::fromValue(argument.mid(17).toUInt());
    if (argument.startsWith(QLatin1String("--create-reply=x:")))
      server.createReply = QVariant::fromValue(argument.mid(17).toLongLong());
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/ZEB2/OLE"), &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("ZEB2.OLE"))) {
    return 1;
  }
  // Leave when the bus goes away, so nothing outlives the test's private bus.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&bus] {
    if (!bus.isConnected())
      QCoreApplication::exit(0);
  });
  watch.start(100);
  return app.exec();
}

#include "contract_server.moc"
