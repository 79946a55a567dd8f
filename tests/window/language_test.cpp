// A whole Form1 in the user's language, run once with LANG=de_DE.UTF-8 and once in the C
// locale: German captions, tooltip, box texts and Qt's own words there, and in the C locale
// exactly the window's fixed English texts.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"
#include "window/command_line.h"
#include "window/flex_grid_widget.h"
#include "window/main_window.h"
#include "window/translations.h"

namespace {

using namespace window;

enum class Language { kEnglish, kGerman };

class LanguageTest : public ::testing::Test {
 protected:
  LanguageTest() {
    auto timer = std::make_unique<testsupport::ManualIntervalTimer>();
    timer_ = timer.get();
    form_ = std::make_unique<Form1>(std::move(timer), [](int) {});
    form_->SampleTo(form_->Grid());
    form_->SampleTo(form_->Graph());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Every text checked, in English and in German.
  void ExpectTexts(Language language) {
    struct Row {
      const char* what;
      std::function<QString()> shown;
      const char* english;
      const char* german;
    };
    const auto help = [] { return ParseCommandLine({"tavrel-monitor", "--help"}).text; };
    const Row rows[] = {
        {"caption of Check1", [&] { return form_->Check1->text(); }, "Keep on top", "Immer oben"},
        {"caption of Frame1", [&] { return form_->Frame1->title(); }, "Key", "Legende"},
        {"caption of ToggleScale", [&] { return form_->ToggleScale->text(); }, "Toggle scale",
         "Skala ändern"},
        {"caption of Label2", [&] { return form_->Label2->text(); }, "Total Age (Max 2000)",
         "Gesamtalter (≤ 2000)"},
        {"caption of Label1", [&] { return form_->Label1->text(); }, "Time (100 seconds)",
         "Zeit (100 Sek.)"},
        {"grid heading", [&] { return form_->MSFlexGrid1->CellText(0, 0); }, "Age", "Alter"},
        {"grid total", [&] { return form_->MSFlexGrid1->CellText(11, 2); }, "Total", "Summe"},
        {"tooltip of Check1", [&] { return form_->Check1->toolTip(); },
         "Keep on top needs an X11 window system (X11 or XWayland).",
         "„Immer oben“ braucht ein X11-Fenstersystem (X11 oder XWayland)."},
        {"note beside Check1", [&] { return form_->Check1Note->text(); }, "(not available)",
         "(nicht verfügbar)"},
        {"Qt's own words in the help", [&] { return help().section(QLatin1Char('\n'), 0, 0); },
         "Usage: tavrel-monitor [options]", "Aufruf: tavrel-monitor [Optionen]"},
        {"the monitor's words in the help", [&] { return help().section(QLatin1Char('\n'), 1, 1); },
         "Watches a running Velmora world over D-Bus: the age, energy and speed of up",
         "Beobachtet eine laufende Velmora-Welt über D-Bus: Alter, Energie und Tempo"},
    };
    for (const Row& row : rows) {
      EXPECT_EQ(row.shown(),
                QString::fromUtf8(language == Language::kGerman ? row.german : row.english))
          << row.what;
    }

    // The engine runs no script: the engine link's box, then the window's for the error.
    form_->Start->click();
    ASSERT_TRUE(timer_->Tick());
    const std::vector<std::string> english = {
        "Could not execute macro.", "Run-time error '1002':\n\nThe engine did not run the macro"};
    const std::vector<std::string> german = {
        "Das Makro konnte nicht ausgeführt werden.",
        "Laufzeitfehler '1002':\n\nDie Engine hat das Makro nicht ausgeführt"};
    EXPECT_EQ(box_.texts, language == Language::kGerman ? german : english);
  }

  Translations translations_;  // before the window, as the program has it
  testsupport::ScriptedEngine engine_;
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  testsupport::ManualIntervalTimer* timer_ = nullptr;
  std::unique_ptr<Form1> form_;
};

TEST_F(LanguageTest, GermanWhereTheUserSpeaksIt) {
  ASSERT_EQ(QLocale::system().language(), QLocale::German) << "run with LANG=de_DE.UTF-8";
  ExpectTexts(Language::kGerman);
}

TEST_F(LanguageTest, TheFixedEnglishTextsInTheCLocale) {
  ASSERT_EQ(QLocale::system().language(), QLocale::C) << "run with LANG=C";
  ExpectTexts(Language::kEnglish);
}

}  // namespace
