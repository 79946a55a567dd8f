#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/translation.h"

namespace window {

namespace {

std::string TranslateWithQt(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

}  // namespace

const char* ProcessEnvironment(const char* name) {
  return std::getenv(name);
}

bool MessagesInCLocale(Environment environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = environment(name);
    if (value == nullptr || *value == '\0')
      continue;
    const std::string_view locale(value);
    const std::string_view language = locale.substr(0, locale.find_first_of(".@"));
    return language == "C" || language == "POSIX";
  }
  return true;
}

Translations::Translations() {
  core::InstallTranslator(TranslateWithQt);
  // QLocale::system() takes its languages from LANGUAGE first, also in the C locale.
  if (MessagesInCLocale())
    return;
  const QLocale locale = QLocale::system();
  if (own_.load(locale, QStringLiteral("tavrel-monitor"), QStringLiteral("_"),
                QStringLiteral(":/i18n")))
    QCoreApplication::installTranslator(&own_);
  if (qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_);
}

QString SeriesText(std::string_view text) {
  return QCoreApplication::translate("sampling::Series", std::string(text).c_str());
}

Translations::~Translations() {
  core::InstallTranslator(nullptr);
  QCoreApplication::removeTranslator(&qt_);
  QCoreApplication::removeTranslator(&own_);
}

}  // namespace window
