#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <string>

#include "core/translation.h"

namespace window {

namespace {

std::string TranslateWithQt(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

}  // namespace

Translations::Translations() {
  const QLocale locale = QLocale::system();
  if (own_.load(locale, QStringLiteral("tavrel-monitor"), QStringLiteral("_"),
                QStringLiteral(":/i18n")))
    QCoreApplication::installTranslator(&own_);
  if (qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qt_);
  core::InstallTranslator(TranslateWithQt);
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
