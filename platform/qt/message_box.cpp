#include "platform/qt/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

namespace platform {
namespace {

// A box wraps its text at spaces only, so a long run without one (a path, a dump of hex) would
// run off the screen: give such runs a zero-width break opportunity every so often.
QString WithBreaks(const QString& text) {
  constexpr int kLongestRun = 48;
  QString broken;
  broken.reserve(text.size() + text.size() / kLongestRun);
  int run = 0;
  for (QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestRun) {
      broken.append(QChar(0x200B));
      run = 1;
    }
    broken.append(c);
  }
  return broken;
}

}  // namespace

QtMessageBox::Answer QtMessageBox::AnswerOnThisPlatform() {
  return QGuiApplication::platformName() == QLatin1String("offscreen") ? Answer::kAtOnce
                                                                       : Answer::kByUser;
}

void QtMessageBox::ShowStop(const std::string& text) {
  LogStop(text);
  if (answer_ == Answer::kAtOnce)
    return;
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                  WithBreaks(QString::fromStdString(BoxText(text))), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace platform
