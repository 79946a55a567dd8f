#include "platform/dbus/remote_user_id.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

std::optional<std::string> AskRemoteUserId(const RemoteHost& remote, int timeoutMs,
                                           std::string& why) {
  const std::vector<std::string> command = SshCommand(remote, {"id", "-u"});
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i)
    arguments << QString::fromStdString(command[i]);
  QProcess ssh;
  ssh.setStandardInputFile(QProcess::nullDevice());
  ssh.start(QString::fromStdString(command[0]), arguments);
  const std::string where = "cannot ask " + remote.host + " for the user id";
  if (!ssh.waitForStarted(timeoutMs)) {
    why = where + ": ssh did not start: " + ssh.errorString().toStdString();
    return std::nullopt;
  }
  if (!ssh.waitForFinished(timeoutMs)) {
    ssh.kill();
    ssh.waitForFinished(1000);
    why = where + ": ssh did not answer within " + std::to_string(timeoutMs) + " ms";
    return std::nullopt;
  }
  const std::string answer = ssh.readAllStandardOutput().trimmed().toStdString();
  if (ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
    why = where + ": " + ssh.readAllStandardError().trimmed().toStdString();
    return std::nullopt;
  }
  if (!IsUserId(answer)) {
    why = where + ": 'id -u' answered '" + answer + "'";
    return std::nullopt;
  }
  return answer;
}

}  // namespace platform
