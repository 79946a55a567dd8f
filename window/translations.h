#pragma once

#include <QString>
#include <QTranslator>
#include <string_view>

namespace window {

// The user's language (QLocale::system(), from LANGUAGE, LC_ALL, LC_MESSAGES and LANG) for the
// monitor's own texts, from its catalogue built into the program (":/i18n/"), and for Qt's,
// from Qt's catalogues (qtbase_*.qm). While it lives the catalogues are installed in the
// running application object, and the plain layers' texts (core::Translate) are looked up in
// them too. Where no catalogue fits, as in the C and English locales, every text stays as
// written. Make it after the application object and end it before.
class Translations {
 public:
  Translations();
  ~Translations();
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

 private:
  QTranslator own_;
  QTranslator qt_;
};

// A word of the series table (sampling::kSeries) in the user's language.
QString SeriesText(std::string_view text);

}  // namespace window
