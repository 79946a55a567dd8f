// A whole Form1 in the user's language, run with German settings of the locale and with the C
// locale, each with LANGUAGE set: German captions, tooltip, box texts and Qt's own words in
// the one, and in the C locale exactly the window's fixed English texts, whatever LANGUAGE says.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "sampling/cell_value.h"
#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"
#include "window/command_line.h"
#include "window/flex_grid_widget.h"
#include "window/graph_readout.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/translations.h"

namespace {

using namespace window;

// Builds a complete window once the translations are in place and compares its texts with a table
// that holds the English and the German wording side by side. The constructor checks the plain
// layer's English first, then makes the translations and last the window. ExpectTexts reads the
// table's rows, then makes a sampling tick fail so that the message boxes are compared too. The
// two tests demand opposite locales of the process, so a single run can pass only one of them.
enum class Language { kEnglish, kGerman };

class LanguageTest : public ::testing::Test {
 protected:
  LanguageTest() {
    // The plain layers speak English until the translations are made, whatever the locale.
    EXPECT_EQ(core::Translate("core::Error", "Overflow"), "Overflow");
    translations_.emplace();
    auto timer = std::make_unique<testsupport::ManualIntervalTimer>();
    // The pointer is taken before the move, since the form owns the timer from then on and the
    // test still has to tick it.
    timer_ = timer.get();
    form_ = std::make_unique<Form1>(std::move(timer), [](int) {});
    form_->SampleTo(form_->Grid());
    form_->SampleTo(form_->Graph());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Every text checked, in English and in German.
  void ExpectTexts(Language language) {
    // A row holds a function rather than a text, so the text is read when the row is compared.
    struct Row {
      const char* what;
      std::function<QString()> shown;
      const char* english;
      const char* german;
    };
    // Parses the command line anew at each call; the three help rows below each look at a
    // different part of the result.
    const auto help = [] { return ParseCommandLine({"tavrel-monitor", "--help"}).text; };
    // The rows for Check1's tooltip and note hold only on a platform without X11, where the box is
    // disabled.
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
         "Ein Fenster immer im Vordergrund zu halten braucht ein X11-Fenstersystem (X11 oder "
         "XWayland)."},
        {"note beside Check1", [&] { return form_->Check1Note->text(); }, "(not available)",
         "(nicht verfügbar)"},
        {"the graph's description", [&] { return form_->Picture1->accessibleDescription(); },
         "Time (100 seconds); no samples yet", "Zeit (100 Sek.); noch keine Messungen"},
        {"a sample read off the graph",
         [] {
           // Three cases in one sample: a whole number, a fraction and an empty value. The
           // fraction keeps its point in German too, "2.5" and not "2,5", and the empty value is
           // read as a word.
           return SampleReadout({7,
                                 {sampling::CellValue::Number(1), sampling::CellValue::Number(2.5),
                                  sampling::CellValue()}});
         },
         "World time 7: age 1, energy 2.5, speed none",
         "Weltzeit 7: Alter 1, Energie 2.5, Tempo keine"},
        {"a plain layer's text",
         [] { return QString::fromStdString(core::Translate("core::Error", "Overflow")); },
         "Overflow", "Überlauf"},
        {"samples in the help, in the window's word",
         [&] {
           const QString text = help();
           // Gives back whichever of the two phrases the help contains, so the row compares the
           // phrase alone and not the lines around it.
           for (const char* words : {"Append every sample to FILE", "Jede Messung als CSV"}) {
             if (text.contains(QString::fromUtf8(words)))
               return QString::fromUtf8(words);
           }
           // With neither phrase found, the whole help becomes the result, and the failure message
           // shows what was there instead.
           return text;
         },
         "Append every sample to FILE", "Jede Messung als CSV"},
        {"Qt's own words in the help", [&] { return help().section(QLatin1Char('\n'), 0, 0); },
         "Usage: tavrel-monitor [options]", "Aufruf: tavrel-monitor [Optionen]"},
        {"the monitor's words in the help", [&] { return help().section(QLatin1Char('\n'), 1, 1); },
         "Watches a running Velmora world over D-Bus: the age, energy and speed of up",
         "Beobachtet eine laufende Velmora-Welt über D-Bus: Alter, Energie und Tempo"},
    };
    for (const Row& row : rows) {
      // A mismatch does not stop the loop, so one run reports all the wrong texts, each with its
      // row's name. The expected texts are decoded as UTF-8 because of letters such as the "Ü" in
      // "Überlauf".
      EXPECT_EQ(row.shown(),
                QString::fromUtf8(language == Language::kGerman ? row.german : row.english))
          << row.what;
    }

    // The engine runs no script: the engine link's box, then the window's for the error.
    form_->Start->click();
    // A failed assertion here leaves only ExpectTexts; the calling test goes on.
    ASSERT_TRUE(timer_->Tick());
    const std::vector<std::string> english = {
        "Could not execute macro.", "Run-time error '1002':\n\nThe engine did not run the macro"};
    // The number 1002 is the same in both languages, but the quotation marks around it belong to
    // the translated text.
    const std::vector<std::string> german = {
        "Das Makro konnte nicht ausgeführt werden.",
        "Laufzeitfehler „1002“:\n\nDie Engine hat das Makro nicht ausgeführt"};
    // Compares the complete list, so the order of the two boxes counts, and a box put up earlier,
    // while the window was built or its texts were read, would fail here as well.
    EXPECT_EQ(box_.texts, language == Language::kGerman ? german : english);
  }

  // Optional, so that the constructor can check the untranslated state first. As the first member
  // it is destroyed last, after the window that uses it.
  std::optional<Translations> translations_;  // made before the window, as the program has it
  testsupport::ScriptedEngine engine_;
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  // Not owned: it points into form_ and dangles once form_ is reset.
  testsupport::ManualIntervalTimer* timer_ = nullptr;
  std::unique_ptr<Form1> form_;
};

TEST_F(LanguageTest, GermanWhereTheUserSpeaksIt) {
  // Fails rather than skips in the wrong locale, so a run with the wrong settings cannot pass
  // unnoticed.
  ASSERT_FALSE(MessagesInCLocale()) << "run with German in LANG or LANGUAGE, not in the C locale";
  ExpectTexts(Language::kGerman);
  // Once the translations end, the plain layers' texts are the English ones again.
  form_.reset();
  // Taken down in the reverse of the order of construction: the window has to be gone before its
  // translations end.
  translations_.reset();
  EXPECT_EQ(core::Translate("core::Error", "Overflow"), "Overflow");
}

TEST_F(LanguageTest, TheFixedEnglishTextsInTheCLocale) {
  ASSERT_TRUE(MessagesInCLocale()) << "run in the C locale";
  ExpectTexts(Language::kEnglish);
}

}  // namespace
