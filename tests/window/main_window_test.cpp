// A whole Form1 on Qt's offscreen platform, against the scripted in-process engine, with a
// manual Timer1 and a recorded message box.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/figures_sink.h"
#include "metrics/monitor_figures.h"
#include "platform/qt/event_wait.h"
#include "platform/qt/message_box.h"
#include "platform/qt/quit_on_signal.h"
#include "sampling/record_sink.h"
#include "sampling/sample_record.h"
#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"
#include "window/flex_grid_widget.h"
#include "window/main_window.h"
#include "window/picture_box.h"

namespace {

using namespace window;

constexpr char kTime[] = "rtar 2 1 66,dde: putv ov00";
constexpr char kPopulation[] = "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next";

using Row = std::vector<std::string>;  // the three cells of one grid row

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    auto timer = std::make_unique<testsupport::ManualIntervalTimer>();
    timer_ = timer.get();
    form_ = std::make_unique<Form1>(std::move(timer),
                                    [this](int status) { endings_.push_back(status); });
    form_->SampleTo(form_->Grid());  // as start-up wires the window
    form_->SampleTo(form_->Graph());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    Settle();
  }

  static void Settle() { QTest::qWait(50); }

  Row GridRow(int row) const {
    Row cells;
    for (int column = 0; column < 3; ++column) {
      cells.push_back(form_->MSFlexGrid1->CellText(row, column).toStdString());
    }
    return cells;
  }

  // Colours of the series lines present in the picture.
  int LinePixels() const {
    const QImage picture = form_->Picture1->Snapshot().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        if (pixel == qRgb(0, 255, 0) || pixel == qRgb(255, 0, 0) || pixel == qRgb(255, 255, 0)) {
          ++count;
        }
      }
    }
    return count;
  }

  // A tick at world time `time` with the population `reply`.
  void Tick(const std::string& time, const std::string& reply) {
    engine_.SetReply(kTime, time);
    engine_.SetReply(kPopulation, reply);
    ASSERT_TRUE(timer_->Tick());
    Settle();
  }

  testsupport::ScriptedEngine engine_;
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  testsupport::ManualIntervalTimer* timer_ = nullptr;
  std::vector<int> endings_;
  std::unique_ptr<Form1> form_;
};

TEST_F(MainWindowTest, OpensStoppedWithHeadingsAndTotalsOnly) {
  EXPECT_EQ(form_->windowTitle(), "Tavrel Monitor");
  EXPECT_EQ(form_->Start->text(), "Start");
  EXPECT_EQ(form_->focusWidget(), form_->Start);
  EXPECT_EQ(form_->Check1->checkState(), Qt::Unchecked);
  EXPECT_EQ(form_->Label1->text(), "Time (100 seconds)");
  EXPECT_EQ(form_->Timer1.Interval(), 0);
  EXPECT_FALSE(timer_->Tick());
  EXPECT_EQ(GridRow(0), (Row{"Age", "Energy", "Speed"}));
  EXPECT_EQ(GridRow(11), (Row{"Total", "Total", "Total"}));
  for (int row : {1, 2, 10, 12})
    EXPECT_EQ(GridRow(row), (Row{"", "", ""})) << "row " << row;
  EXPECT_EQ(LinePixels(), 0);
  EXPECT_TRUE(engine_.Calls().empty());  // nothing asks the engine before Start
  // Loading laid out the plot area from Picture1 before the series read it.
  EXPECT_FLOAT_EQ(form_->View().PlotWidth(), 2675);
  EXPECT_FLOAT_EQ(form_->View().PlotHeight(), 1595);
  EXPECT_FLOAT_EQ(form_->View().StepX(), 26.75f);
  EXPECT_DOUBLE_EQ(form_->History().Series(0).UnitHeight, 1595.0 / 2000.0);
}

TEST_F(MainWindowTest, TheTabKeyVisitsTheControlsInTheirOrder) {
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  // Check1 as where keep-on-top works; offscreen it is disabled (see the next test).
  form_->Check1->setEnabled(true);
  const std::vector<QWidget*> order{form_->MSFlexGrid1, form_->Check1, form_->Picture1,
                                    form_->ToggleScale, form_->Start};
  ASSERT_EQ(QApplication::focusWidget(), form_->Start);
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
  EXPECT_EQ(form_->Label1->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(form_->Frame1->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, TheTabKeyPassesOverADisabledKeepOnTop) {
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  ASSERT_FALSE(form_->Check1->isEnabled());  // no X11 here
  const std::vector<QWidget*> order{form_->MSFlexGrid1, form_->Picture1, form_->ToggleScale,
                                    form_->Start};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
}

TEST_F(MainWindowTest, SamplesReachTheGridAndTheGraphInOrder) {
  form_->Start->click();
  EXPECT_EQ(form_->Start->text(), "Stop");
  EXPECT_EQ(form_->Timer1.Interval(), 100);

  Tick("10", "7|100|2|10|300|4|");
  EXPECT_EQ(engine_.Count("RequestCommand", kTime), 1);
  EXPECT_EQ(engine_.Count("RequestCommand", kPopulation), 1);
  EXPECT_EQ(GridRow(1), (Row{"3", "100", "2"}));
  EXPECT_EQ(GridRow(2), (Row{"0", "300", "4"}));
  EXPECT_EQ(GridRow(3), (Row{"", "", ""}));
  EXPECT_EQ(GridRow(12), (Row{"3", "400", "6"}));
  EXPECT_EQ(form_->History().RingLast(0), 0);
  EXPECT_EQ(LinePixels(), 0);  // one sample draws no segment

  Tick("10", "7|100|2|");  // the world time stands still: a read, no sample
  EXPECT_EQ(engine_.Count("RequestCommand", kPopulation), 1);
  EXPECT_EQ(GridRow(2), (Row{"0", "300", "4"}));

  Tick("11", "7|900|2|");
  EXPECT_EQ(engine_.Count("RequestCommand", kPopulation), 2);
  EXPECT_EQ(GridRow(1), (Row{"4", "900", "2"}));
  EXPECT_EQ(GridRow(2), (Row{"", "", ""}));  // fewer individuals blank the rows below
  EXPECT_EQ(form_->History().RingLast(0), 1);
  EXPECT_GT(LinePixels(), 0);
  EXPECT_TRUE(box_.texts.empty());
}

TEST_F(MainWindowTest, StopKeepsEverythingAndStartEmptiesOnlyTheRings) {
  form_->Start->click();
  Tick("1", "0|500|5|");
  Tick("2", "0|600|5|");
  const QImage before = form_->Picture1->Snapshot();
  ASSERT_GT(LinePixels(), 0);

  form_->Start->click();  // Stop
  EXPECT_EQ(form_->Start->text(), "Start");
  EXPECT_EQ(form_->Timer1.Interval(), 0);
  timer_->DeliverLateTick();  // a tick already on its way reads nothing
  EXPECT_EQ(engine_.Count("RequestCommand", kTime), 2);
  EXPECT_EQ(form_->Picture1->Snapshot(), before);
  EXPECT_EQ(form_->History().RingLast(0), 1);
  EXPECT_EQ(GridRow(1), (Row{"2", "600", "5"}));

  form_->Start->click();  // Start again
  Settle();
  EXPECT_EQ(form_->History().RingLast(0), -1);
  EXPECT_EQ(LinePixels(), 0);                     // the empty background only
  EXPECT_EQ(GridRow(1), (Row{"2", "600", "5"}));  // until the next sample
  Tick("2", "1|700|5|");  // the first tick after a start samples even at the same time
  EXPECT_EQ(GridRow(1), (Row{"1", "700", "5"}));
}

TEST_F(MainWindowTest, TogglingTheScaleSwitchesCaptionAndGraph) {
  form_->Start->click();
  for (int time = 1; time <= 12; ++time)
    Tick(std::to_string(time), "0|5000|5|");
  const int shortScale = LinePixels();
  form_->ToggleScale->click();
  Settle();
  EXPECT_EQ(form_->Label1->text(), "Time (1000 seconds)");
  EXPECT_EQ(form_->View().ScaleIndex(), 1);
  EXPECT_GT(LinePixels(), 0);  // samples 2 and 12 make one segment per series
  EXPECT_LT(LinePixels(), shortScale);
  form_->ToggleScale->click();
  Settle();
  EXPECT_EQ(form_->Label1->text(), "Time (100 seconds)");
  EXPECT_EQ(LinePixels(), shortScale);
}

TEST_F(MainWindowTest, AnEmptyReplyBlanksTheTotals) {
  form_->Start->click();
  Tick("5", "1|100|2|");
  Tick("6", "");
  EXPECT_EQ(GridRow(1), (Row{"", "", ""}));
  EXPECT_EQ(GridRow(12), (Row{"", "", ""}));
  Tick("7", "|");  // a lone separator: individuals with no values, totals of 0
  EXPECT_EQ(GridRow(12), (Row{"0", "0", "0"}));
}

TEST_F(MainWindowTest, FieldsAreShownExactlyAsTheEngineSentThem) {
  form_->Start->click();
  Tick("5", "1| 5 |+3|");
  EXPECT_EQ(GridRow(1), (Row{"4", " 5 ", "+3"}));
  EXPECT_EQ(GridRow(12), (Row{"4", "5", "3"}));
}

TEST_F(MainWindowTest, AnUnhandledErrorIsReportedOnceAndEndsTheProgram) {
  form_->Start->click();
  Tick("4 2", "");
  EXPECT_EQ(box_.texts, std::vector<std::string>{"Run-time error '13':\n\nType mismatch"});
  EXPECT_EQ(endings_, std::vector<int>{1});
  // Nothing more is handled once the program is ending.
  timer_->Tick();
  form_->ToggleScale->click();
  EXPECT_EQ(box_.texts.size(), 1u);
  EXPECT_EQ(engine_.Count("RequestCommand", kTime), 1);
}

// With --keep-running an engine that fails is a note over the graph, not a box and the end; the
// engine is tried again, and once it answers the note goes and sampling goes on.
TEST_F(MainWindowTest, KeptRunningAFailingEngineIsANoteThatGoesWhenItAnswersAgain) {
  form_->KeepRunning();
  form_->Start->click();
  Tick("5", "1|2|3");
  Tick("6", "1|2|3");
  ASSERT_EQ(form_->History().RingLast(0), 1);
  EXPECT_FALSE(form_->EngineNote->isVisible());
  engine_.FailCreation(true);
  for (int tick = 0; tick < 50; ++tick)
    ASSERT_TRUE(timer_->Tick());
  Settle();
  EXPECT_TRUE(box_.texts.empty());
  EXPECT_TRUE(endings_.empty());
  ASSERT_TRUE(form_->EngineNote->isVisible());
  EXPECT_EQ(form_->EngineNote->textFormat(), Qt::PlainText);
  EXPECT_TRUE(form_->EngineNote->text().contains(
      QStringLiteral("Could not construct interface to Velmora. Cannot create object ZEB2.OLE")))
      << form_->EngineNote->text().toStdString();

  engine_.FailCreation(false);
  engine_.SetReply(kTime, "1");  // a world that started again
  engine_.SetReply(kPopulation, "1|7|8");
  for (int tick = 0; tick < sampling::RetryWait::kMaxRetryTicks && form_->EngineNote->isVisible();
       ++tick) {
    ASSERT_TRUE(timer_->Tick());
  }
  Settle();
  EXPECT_FALSE(form_->EngineNote->isVisible()) << "the engine was not tried again in 2 s";
  EXPECT_EQ(form_->Poll().WorldTime(), 1);
  EXPECT_EQ(form_->Poll().Restarts(), 1u);
  EXPECT_EQ(form_->History().RingLast(0), 0) << "the graph began afresh with the new world";
  EXPECT_EQ(GridRow(1), (Row{"0", "7", "8"}));
  EXPECT_TRUE(box_.texts.empty());
}

// While a call waits, the event loop runs, and what comes meanwhile is held: input runs in the
// order it came once the running handler has returned, then the tick that fell due, once
// however many did. A Stop held meanwhile wins over the tick. A close is accepted at once, and
// nothing runs after it, not even what was held before it. Each row then lets one more tick
// fall due.
enum class Input { kTick, kToggleScale, kStartButton, kClose };

struct DuringCallRow {
  const char* name;
  const char* what;
  std::vector<Input> during;
  int timeReads;  // after the later tick, the running one included
  const char* startCaption;
  const char* scaleCaption;
  bool open;
};

const DuringCallRow kDuringCallRows[] = {
    {"OneTick",
     "a tick falls due: it runs as soon as the call returns",
     {Input::kTick},
     3,
     "Stop",
     "Time (100 seconds)",
     true},
    {"ThreeTicks",
     "three ticks fall due: one is held",
     {Input::kTick, Input::kTick, Input::kTick},
     3,
     "Stop",
     "Time (100 seconds)",
     true},
    {"TickThenStop",
     "a tick, then Stop: the held tick reads nothing",
     {Input::kTick, Input::kStartButton},
     1,
     "Start",
     "Time (100 seconds)",
     true},
    {"TickToggleStopClose",
     "a tick, Toggle scale, Stop and a close: what was held goes with the window",
     {Input::kTick, Input::kToggleScale, Input::kStartButton, Input::kClose},
     1,
     "Stop",
     "Time (100 seconds)",
     false},
    {"CloseThenToggleAndTick",
     "a close, then Toggle scale and a tick: neither runs after the close",
     {Input::kClose, Input::kToggleScale, Input::kTick},
     1,
     "Stop",
     "Time (100 seconds)",
     false},
};

void PrintTo(const DuringCallRow& row, std::ostream* out) {
  *out << row.what;
}

class InputDuringACall : public MainWindowTest,
                         public ::testing::WithParamInterface<DuringCallRow> {
 protected:
  void Deliver(Input input) {
    switch (input) {
      case Input::kTick:
        ASSERT_TRUE(timer_->Tick());
        break;
      case Input::kToggleScale:
        form_->ToggleScale->click();
        break;
      case Input::kStartButton:
        form_->Start->click();
        break;
      case Input::kClose:
        form_->close();
        break;
    }
  }
};

TEST_P(InputDuringACall, IsHeldAndHandledInOrderAfterIt) {
  const DuringCallRow& row = GetParam();
  form_->Start->click();
  Tick("1", "0|500|5|");
  const int timeReads = engine_.Count("RequestCommand", kTime);
  std::vector<std::string> seenDuringCall;
  bool once = false;
  engine_.WhileRequesting([&] {
    if (std::exchange(once, true))
      return;
    for (Input input : row.during)
      Deliver(input);
    QCoreApplication::processEvents();
    seenDuringCall = {form_->Label1->text().toStdString(), form_->Start->text().toStdString(),
                      form_->isVisible() ? "open" : "closed",
                      std::to_string(engine_.Count("RequestCommand", kTime) - timeReads)};
  });
  Tick("2", "0|600|5|");
  engine_.WhileRequesting({});
  EXPECT_EQ(seenDuringCall, (std::vector<std::string>{"Time (100 seconds)", "Stop",
                                                      row.open ? "open" : "closed", "1"}))
      << row.what;
  EXPECT_EQ(form_->History().RingLast(0), 1) << row.what << ": the running tick finished";
  timer_->Tick();  // a later tick
  Settle();
  EXPECT_EQ(engine_.Count("RequestCommand", kTime) - timeReads, row.timeReads) << row.what;
  EXPECT_EQ(form_->Start->text(), row.startCaption) << row.what;
  EXPECT_EQ(form_->Label1->text(), row.scaleCaption) << row.what;
  EXPECT_EQ(form_->isVisible(), row.open) << row.what;
  EXPECT_TRUE(endings_.empty()) << row.what;
  EXPECT_TRUE(box_.texts.empty()) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, InputDuringACall, ::testing::ValuesIn(kDuringCallRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Only paints that reach the picture area redraw the graph (each redraw clears the picture
// first): hovering a button, checking the box and the Start button's new caption repaint the
// window behind those controls alone.
TEST_F(MainWindowTest, RepaintsBesideThePictureDoNotRedrawTheGraph) {
  const int before = form_->Picture1->ClearCount();
  QTest::mouseMove(form_->ToggleScale);
  Settle();
  QTest::mouseMove(form_.get(), QPoint(2, 2));
  Settle();
  form_->Check1->setChecked(true);
  Settle();
  EXPECT_EQ(form_->Picture1->ClearCount(), before);
  form_->Start->click();
  Settle();
  EXPECT_EQ(form_->Start->text(), "Stop");
  EXPECT_EQ(form_->Picture1->ClearCount(), before + 1) << "Start draws the empty background once";
  form_->update();  // a paint of the whole window reaches the picture too
  Settle();
  EXPECT_EQ(form_->Picture1->ClearCount(), before + 2);
}

// Every sample shown goes to the record, after its wall time and the run's start. A write that
// fails shows one message naming the file; recording stops and monitoring goes on.
TEST_F(MainWindowTest, SamplesGoToTheRecordUntilAWriteFails) {
  char folder[] = "/tmp/tavrel-form-record-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/samples.csv";
  auto record = sampling::RecordFile::Open(path);
  ASSERT_TRUE(record) << record.Message();
  sampling::RecordSink recordSink(
      std::move(*record), std::chrono::system_clock::now(),
      [](const std::string& failure) { platform::CurrentMessageBox().ShowStop(failure); });
  form_->SampleTo(recordSink);
  const std::string before = sampling::Rfc3339Utc(std::chrono::system_clock::now());
  form_->Start->click();
  Tick("10", "7|100|2|");
  Tick("10", "7|100|2|");  // no sample, no row
  Tick("11", "7|900|5|");
  const std::string after = sampling::Rfc3339Utc(std::chrono::system_clock::now());
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Each row: its wall time and the run's start (24 characters each), then the sample.
  const std::regex row("(.{24}),(.{24}),(.*\r\n)");
  const std::string header = sampling::RecordHeader();
  ASSERT_EQ(text.substr(0, header.size()), header);
  std::smatch first;
  std::smatch second;
  const std::string rows = text.substr(header.size());
  const std::size_t split = rows.find('\n') + 1;
  const std::string firstRow = rows.substr(0, split);
  const std::string secondRow = rows.substr(split);
  ASSERT_TRUE(std::regex_match(firstRow, first, row)) << text;
  ASSERT_TRUE(std::regex_match(secondRow, second, row)) << text;
  EXPECT_EQ(first[3], "10,3,100,2" + std::string(28, ',') + "3,100,2\r\n");
  EXPECT_EQ(second[3], "11,4,900,5" + std::string(28, ',') + "4,900,5\r\n");
  // RFC 3339 texts in UTC with milliseconds compare as the times they stand for.
  EXPECT_LE(before, first[1].str());
  EXPECT_LE(first[1].str(), second[1].str());
  EXPECT_LE(second[1].str(), after);
  EXPECT_EQ(first[2], second[2]) << "one run, one start";
  EXPECT_LE(first[2].str(), before) << "the run began before the window's first sample";
  EXPECT_TRUE(box_.texts.empty());

  std::filesystem::remove_all(folder);
  Tick("12", "7|900|2|");
  Tick("13", "7|900|2|");
  ASSERT_EQ(box_.texts.size(), 1u);
  EXPECT_NE(box_.texts[0].find(path), std::string::npos) << box_.texts[0];
  EXPECT_EQ(form_->History().RingLast(0), 3) << "monitoring went on";
  EXPECT_TRUE(endings_.empty());
}

// The exported figures follow monitoring: its state, every tick while it runs, every sample,
// and whether the engine answered the tick's queries.
TEST_F(MainWindowTest, TheFiguresFollowMonitoring) {
  metrics::MonitorFigures figures;
  metrics::FiguresSink sink(figures);
  const auto value = [&](const std::string& name) -> std::optional<double> {
    const std::string text = figures.Exposition();
    const std::size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos)
      return std::nullopt;
    return std::stod(text.substr(at + name.size() + 2));
  };
  form_->SampleTo(sink);
  EXPECT_EQ(value("tavrel_monitoring_running"), 0);
  EXPECT_EQ(value("tavrel_engine_up"), std::nullopt) << "not known before a query";
  form_->Start->click();
  EXPECT_EQ(value("tavrel_monitoring_running"), 1);
  Tick("10", "7|100|2|8|50|1|");
  EXPECT_EQ(value("tavrel_engine_up"), 1);
  Tick("10", "7|100|2|");  // no sample
  const double before =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  Tick("11", "7|900|5|");
  EXPECT_EQ(value("tavrel_ticks_total"), 3);
  EXPECT_EQ(value("tavrel_samples_total"), 2);
  EXPECT_EQ(value("tavrel_sample_world_time_seconds"), 11);
  EXPECT_EQ(value("tavrel_sample_energy"), 900);
  EXPECT_EQ(value("tavrel_sample_individuals"), 1);
  EXPECT_GE(value("tavrel_last_sample_timestamp_seconds").value_or(0), before - 0.001);
  EXPECT_EQ(value("tavrel_engine_query_duration_seconds_count"), 5)
      << "two queries for each sample, one for the tick that only read the time";
  form_->Start->click();
  EXPECT_EQ(value("tavrel_monitoring_running"), 0);
  EXPECT_FALSE(timer_->Tick());
  EXPECT_EQ(value("tavrel_ticks_total"), 3) << "no ticks while stopped";
  EXPECT_EQ(value("tavrel_engine_up"), 1);

  // A tick whose query fails: the engine is down, its error counted by number, and then the
  // program ends as without figures.
  form_->Start->click();
  engine_.SetFault(testsupport::ScriptedEngine::Method::kRequestCommand,
                   testsupport::ScriptedEngine::Fault::kError);
  ASSERT_TRUE(timer_->Tick());
  EXPECT_EQ(value("tavrel_engine_up"), 0);
  EXPECT_EQ(value("tavrel_engine_errors_total{error=\"440\"}"), 1);
  EXPECT_EQ(endings_, std::vector<int>{1});
}

TEST_F(MainWindowTest, NoPaintingWhileIdle) {
  form_->Start->click();
  Tick("1", "0|500|5|");
  Tick("2", "0|600|5|");
  QTest::qWait(200);
  const int paints = form_->Picture1->PaintCount();
  const int updates = form_->Picture1->UpdateRequests();
  QTest::qWait(500);
  EXPECT_EQ(form_->Picture1->PaintCount(), paints);
  EXPECT_EQ(form_->Picture1->UpdateRequests(), updates);
}

// The real ending, in a child process: the application's event loop, the real Timer1 and the
// default message box, which writes each box as one line to stderr (with the real box where a
// row keeps one open). An error ends the program with status 1 after the engine link's box and
// the box that names the error. SIGTERM or SIGINT ends it with status 0 and no further box,
// also while a call waits (here for 3 s, longer than the row could take otherwise) or a box
// waits for its OK; so does a close of the window while a call waits.
enum class Signal { kNone, kDuringCall, kWhileBoxOpen, kCloseDuringCall };

struct EndingRow {
  const char* name;
  const char* what;
  const char* timeReply;
  bool failRequest;
  Signal when;
  int signal;
  int status;
  const char* output;  // a pattern that stderr must hold
};

// Whatever stderr holds from here on, it is no box's line: no line of it starts with "ta", as
// "tavrel-monitor: " does; no other line that the child writes starts so.
#define NOT_A_BOX_LINE "(([^t\n]|t[^a\n])[^\n]*)?"
#define NO_BOX_AFTER NOT_A_BOX_LINE "(\n" NOT_A_BOX_LINE ")*$"

const EndingRow kEndingRows[] = {
    {"EngineFailure", "an engine failure shows both boxes", "1", true, Signal::kNone, 0, 1,
     "Could not execute macro\\.\n.*Run-time error '440'"},
    {"BadTimeReply", "a bad time reply", "x", false, Signal::kNone, 0, 1,
     "tavrel-monitor: Run-time error '13': Type mismatch\n"},
    {"SigtermDuringCall", "SIGTERM while a call waits", "1", false, Signal::kDuringCall, SIGTERM, 0,
     "^" NO_BOX_AFTER},
    {"SigintDuringCall", "SIGINT while a call waits", "1", false, Signal::kDuringCall, SIGINT, 0,
     "^" NO_BOX_AFTER},
    {"SigtermWhileBoxOpen", "SIGTERM while the engine link's box is open", "1", true,
     Signal::kWhileBoxOpen, SIGTERM, 0,
     "tavrel-monitor: Could not execute macro\\.\n" NO_BOX_AFTER},
    {"CloseDuringCall", "the window closed while a call waits", "1", false,
     Signal::kCloseDuringCall, 0, 0, "^" NO_BOX_AFTER},
};

void PrintTo(const EndingRow& row, std::ostream* out) {
  *out << row.what;
}

void RunMonitorUntilItEnds(const EndingRow& row) {
  testsupport::ScriptedEngine engine;
  engine.SetReply(kTime, row.timeReply);
  if (row.failRequest) {
    engine.SetFault(testsupport::ScriptedEngine::Method::kRequestCommand,
                    testsupport::ScriptedEngine::Fault::kError);
  }
  const platform::QuitOnTerminationSignals quitOnSignals;
  bool once = false;
  Form1* shown = nullptr;
  if (row.when == Signal::kDuringCall || row.when == Signal::kCloseDuringCall) {
    engine.WhileRequesting([&] {
      if (std::exchange(once, true))
        return;
      if (row.when == Signal::kCloseDuringCall)
        QTimer::singleShot(0, shown, [&shown] { shown->close(); });  // as the window manager's
      else
        std::raise(row.signal);
      QElapsedTimer waited;
      waited.start();
      platform::RunEventsUntil([&waited] { return waited.elapsed() > 3000; });
    });
  }
  platform::QtMessageBox realBox(platform::QtMessageBox::Answer::kByUser);
  std::optional<platform::ScopedMessageBox> box;
  if (row.when == Signal::kWhileBoxOpen) {
    box.emplace(realBox);
    QTimer::singleShot(300, [&row] { std::raise(row.signal); });
  }
  Form1 form;
  shown = &form;
  form.show();
  QTimer::singleShot(0, form.Start, &QPushButton::click);
  std::exit(QApplication::exec());
}

class MainWindowEnding : public ::testing::TestWithParam<EndingRow> {};

TEST_P(MainWindowEnding, EndsWithItsStatusAndItsBoxes) {
  EXPECT_EXIT(RunMonitorUntilItEnds(GetParam()), ::testing::ExitedWithCode(GetParam().status),
              GetParam().output)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Rows, MainWindowEnding, ::testing::ValuesIn(kEndingRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
