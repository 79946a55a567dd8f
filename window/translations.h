#pragma once

#include <QString>
#include <QTranslator>
#include <string_view>

namespace window {

// The user's language (QLocale::system(), from LANGUAGE, LC_ALL, LC_MESSAGES and LANG) for the
// monitor's own texts, from its catalogue built into the program (":/i18n/"), and for Qt's,
// from Qt's catalogues (qtbase_*.qm). While it lives the catalogues are installed in the
// running application object, and the plain layers' texts (core::Translate) are looked up in
// them too. In the C locale (MessagesInCLocale) no catalogue is loaded, whatever LANGUAGE
// says, as with GNU gettext; where no catalogue fits, as in English, every text stays as
// written too. Make it after the application object and end it before.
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

// Reads an environment variable: its value, or null when it is not set.
using Environment = const char* (*)(const char* name);
// The process's own environment.
const char* ProcessEnvironment(const char* name);

// Whether messages are in the C locale: the first of LC_ALL, LC_MESSAGES and LANG that is set
// to a value other than empty is C or POSIX, with or without a codeset or modifier (C.UTF-8);
// or none of them is set. LANGUAGE does not count.
bool MessagesInCLocale(Environment environment = ProcessEnvironment);

// A word of the series table (sampling::kSeries) in the user's language.
QString SeriesText(std::string_view text);

}  // namespace window
