// What assistive tools see of a whole Form1 on Qt's offscreen platform, against the scripted
// in-process engine: roles and names, the readings grid as a table whose cells carry the texts
// drawn, the graph's description, what is announced, and the keyboard.
#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The text of the tooltip on show, as it reads.
std::string TipText() {
  return QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().toStdString();
}

QString Name(QAccessibleInterface* iface) {
  return iface == nullptr ? QStringLiteral("<none>") : iface->text(QAccessible::Name);
}

class MainWindowAccessibilityTest : public ::testing::Test {
 protected:
  MainWindowAccessibilityTest() {
    auto timer = std::make_unique<testsupport::ManualIntervalTimer>();
    timer_ = timer.get();
    form_ = std::make_unique<Form1>(std::move(timer), [](int) {});
    form_->SampleTo(form_->Grid());
    form_->SampleTo(form_->Graph());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // A sample at world time `time` with the population `reply`.
  void Sample(const std::string& time, const std::string& reply) {
    engine_.SetReply(kTime, time);
    engine_.SetReply(kPopulation, reply);
    ASSERT_TRUE(timer_->Tick());
  }

  QAccessibleTableInterface* Table() { return Accessible(form_->MSFlexGrid1)->tableInterface(); }

  testsupport::ScriptedEngine engine_;
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  testsupport::ManualIntervalTimer* timer_ = nullptr;
  std::unique_ptr<Form1> form_;
};

TEST_F(MainWindowAccessibilityTest, EveryControlHasARoleAndAName) {
  QAccessibleInterface* window = Accessible(form_.get());
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(Name(window), "Tavrel Monitor");
  struct Row {
    QWidget* control;
    QAccessible::Role role;
    const char* name;
  };
  const Row rows[] = {
      {form_->MSFlexGrid1, QAccessible::Table, "Readings"},
      {form_->Picture1, QAccessible::Chart, "Graph"},
      {form_->Start, QAccessible::Button, "Start"},
      {form_->ToggleScale, QAccessible::Button, "Toggle scale"},
      {form_->Check1, QAccessible::CheckBox, "Keep on top"},
      {form_->Line1, QAccessible::Client, "Green line: total age"},
      {form_->Line2, QAccessible::Client, "Red line: total energy"},
      {form_->Line3, QAccessible::Client, "Yellow line: total speed"},
  };
  for (const Row& row : rows) {
    QAccessibleInterface* iface = Accessible(row.control);
    ASSERT_NE(iface, nullptr) << row.name;
    EXPECT_EQ(iface->role(), row.role) << row.name;
    EXPECT_EQ(Name(iface), row.name);
  }
  // Nothing in the window, the legend included, is left without a name.
  std::vector<QAccessibleInterface*> pending{window};
  while (!pending.empty()) {
    QAccessibleInterface* iface = pending.back();
    pending.pop_back();
    EXPECT_FALSE(Name(iface).isEmpty()) << "a nameless " << iface->role();
    if (iface->tableInterface() != nullptr)
      continue;  // empty cells have empty names
    for (int i = 0; i < iface->childCount(); ++i)
      pending.push_back(iface->child(i));
  }
}

TEST_F(MainWindowAccessibilityTest, TheGridIsATableOfTheTextsDrawn) {
  QAccessibleTableInterface* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 12);
  EXPECT_EQ(table->columnCount(), 3);
  EXPECT_EQ(Accessible(form_->MSFlexGrid1)->childCount(), 39);
  const char* headings[] = {"Age", "Energy", "Speed"};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(table->columnDescription(column), headings[column]);
    QAccessibleInterface* header = Accessible(form_->MSFlexGrid1)->child(column);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(Name(header), headings[column]);
    for (int row : {0, 5, 11}) {
      const QList<QAccessibleInterface*> headers =
          table->cellAt(row, column)->tableCellInterface()->columnHeaderCells();
      ASSERT_EQ(headers.size(), 1) << "row " << row << " column " << column;
      EXPECT_EQ(headers.front(), header);
    }
  }
  EXPECT_EQ(table->cellAt(12, 0), nullptr);  // past the last row
  EXPECT_EQ(table->cellAt(0, 3), nullptr);

  form_->Start->click();
  Sample("10", "7|100|2|10|300|4|");
  Sample("11", "8| 5 |+3|");
  form_->MSFlexGrid1->TextMatrix(2, 1, "<b>x</b>&amp;");  // texts are data, never markup
  struct Row {
    int tableRow;
    std::vector<QString> cells;
  };
  const Row rows[] = {
      {0, {"3", " 5 ", "+3"}},
      {1, {"", "<b>x</b>&amp;", ""}},  // the second individual of the first sample has gone
      {10, {"Total", "Total", "Total"}},
      {11, {"3", "5", "3"}},
  };
  for (const Row& row : rows) {
    for (int column = 0; column < 3; ++column) {
      QAccessibleInterface* cell = table->cellAt(row.tableRow, column);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(Name(cell), row.cells[column]) << "row " << row.tableRow << " column " << column;
      EXPECT_EQ(Name(cell), form_->MSFlexGrid1->CellText(row.tableRow + 1, column));
      EXPECT_EQ(cell->role(), QAccessible::Cell);
      EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row.tableRow);
      EXPECT_EQ(cell->tableCellInterface()->columnIndex(), column);
    }
  }
  // Every cell, found through the table or as a child, is the same one, where it is drawn.
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 3; ++column) {
      QAccessibleInterface* cell = table->cellAt(row, column);
      QAccessibleInterface* grid = Accessible(form_->MSFlexGrid1);
      EXPECT_EQ(grid->child(grid->indexOfChild(cell)), cell);
      EXPECT_EQ(grid->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
      EXPECT_EQ(cell->parent(), grid);
    }
  }
}

TEST_F(MainWindowAccessibilityTest, TheChosenCellIsSelectedAndFocused) {
  QAccessibleTableInterface* table = Table();
  form_->MSFlexGrid1->setFocus();
  QTest::keyClick(form_->MSFlexGrid1, Qt::Key_Down);   // grid row 2, table row 1
  QTest::keyClick(form_->MSFlexGrid1, Qt::Key_Right);  // column 1
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 3; ++column) {
      const bool chosen = row == 1 && column == 1;
      const QAccessible::State state = table->cellAt(row, column)->state();
      EXPECT_EQ(bool(state.selected), chosen) << row << "," << column;
      EXPECT_EQ(bool(state.focused), chosen) << row << "," << column;
    }
  }
  ASSERT_EQ(table->selectedCellCount(), 1);
  EXPECT_EQ(table->selectedCells().front(), table->cellAt(1, 1));
  EXPECT_EQ(Accessible(form_->MSFlexGrid1)->focusChild(), table->cellAt(1, 1));

  form_->Start->setFocus();  // chosen still, but no longer focused
  EXPECT_TRUE(table->cellAt(1, 1)->state().selected);
  EXPECT_FALSE(table->cellAt(1, 1)->state().focused);
  EXPECT_EQ(Accessible(form_->MSFlexGrid1)->focusChild(), nullptr);
}

// The events Qt hands to its accessibility bridge, as (type, child index) of the grid.
class Announcements {
 public:
  Announcements() {
    instance_ = this;
    previous_ = QAccessible::installUpdateHandler(&Record);
  }
  ~Announcements() {
    QAccessible::installUpdateHandler(previous_);
    instance_ = nullptr;
  }
  void Clear() { events.clear(); }

  struct Event {
    QAccessible::Event type;
    int child;
    bool operator==(const Event&) const = default;
  };
  QObject* watched = nullptr;
  std::vector<Event> events;

 private:
  static void Record(QAccessibleEvent* event) {
    if (instance_ != nullptr && event->object() == instance_->watched)
      instance_->events.push_back({event->type(), event->child()});
  }
  static inline Announcements* instance_ = nullptr;
  QAccessible::UpdateHandler previous_ = nullptr;
};

// Qt's offscreen platform has no accessibility bridge, so no tool can be active there; this
// runs on X11 with an AT-SPI bus (window.main_window.accessibility.x11).
TEST_F(MainWindowAccessibilityTest, ChangedReadingsAndTheChosenCellAreAnnounced) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    GTEST_SKIP() << "no accessibility bridge on the offscreen platform";
  ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }))
      << "Qt's AT-SPI bridge did not start";
  Announcements announced;
  announced.watched = form_->MSFlexGrid1;
  form_->Start->click();
  Sample("1", "1|100|2|");
  using E = Announcements::Event;
  // Ages 0 in rows 1 and 12, energy and speed, written once each.
  EXPECT_EQ(announced.events, (std::vector<E>{{QAccessible::NameChanged, 3 * 1 + 0},
                                              {QAccessible::NameChanged, 3 * 1 + 1},
                                              {QAccessible::NameChanged, 3 * 1 + 2},
                                              {QAccessible::NameChanged, 3 * 12 + 0},
                                              {QAccessible::NameChanged, 3 * 12 + 1},
                                              {QAccessible::NameChanged, 3 * 12 + 2}}));
  announced.Clear();
  Sample("2", "1|100|2|");  // the same readings again: only the age grew, and its total
  EXPECT_EQ(announced.events, (std::vector<E>{{QAccessible::NameChanged, 3 * 1 + 0},
                                              {QAccessible::NameChanged, 3 * 12 + 0}}));
  announced.Clear();
  Sample("2", "1|100|2|");  // the time stood still: no sample, nothing to say
  EXPECT_TRUE(announced.events.empty());

  announced.Clear();
  form_->MSFlexGrid1->setFocus();
  QTest::qWait(20);  // the chosen cell is announced after the grid itself
  QTest::keyClick(form_->MSFlexGrid1, Qt::Key_Right);
  EXPECT_EQ(announced.events, (std::vector<E>{{QAccessible::Focus, -1},
                                              {QAccessible::Focus, 3},
                                              {QAccessible::Selection, 3},
                                              {QAccessible::Selection, 4},
                                              {QAccessible::Focus, 4}}));
  announced.Clear();
  QTest::keyClick(form_->MSFlexGrid1, Qt::Key_Up);  // already in the first reading row
  EXPECT_TRUE(announced.events.empty());
}

TEST_F(MainWindowAccessibilityTest, TheGraphDescribesItsScaleAndTheTotalsOnShow) {
  QAccessibleInterface* graph = Accessible(form_->Picture1);
  auto description = [&] { return graph->text(QAccessible::Description).toStdString(); };
  EXPECT_EQ(description(), "Time (100 seconds); no samples yet");
  form_->Start->click();
  Sample("1", "1|100|2|0|250|4|");
  EXPECT_EQ(description(),
            "Time (100 seconds); samples on show: 1; age 1 (lowest 1, highest 1); energy 350 "
            "(lowest 350, highest 350); speed 6 (lowest 6, highest 6)");
  form_->ToggleScale->click();
  EXPECT_EQ(description(), "Time (1000 seconds); no samples yet");  // it takes the second
  Sample("2", "1|100|2|");
  EXPECT_EQ(description(),
            "Time (1000 seconds); samples on show: 1; age 1 (lowest 1, highest 1); energy 100 "
            "(lowest 100, highest 100); speed 2 (lowest 2, highest 2)");
  Sample("3", "1|100|2|");  // the short scale's only
  EXPECT_EQ(description(),
            "Time (1000 seconds); samples on show: 1; age 1 (lowest 1, highest 1); energy 100 "
            "(lowest 100, highest 100); speed 2 (lowest 2, highest 2)");
  form_->ToggleScale->click();
  const std::string shortScale =
      "Time (100 seconds); samples on show: 3; age 2 (lowest 1, highest 2), up from 1; energy "
      "100 (lowest 100, highest 350), unchanged; speed 2 (lowest 2, highest 6), unchanged";
  EXPECT_EQ(description(), shortScale);
  form_->Start->click();  // Stop keeps the graph
  EXPECT_EQ(description(), shortScale);
  form_->Start->click();  // Start empties it
  EXPECT_EQ(description(), "Time (100 seconds); no samples yet");
}

TEST_F(MainWindowAccessibilityTest, WithoutX11KeepOnTopIsDisabledAndSaysWhy) {
  const QString why = "Keep on top needs an X11 window system (X11 or XWayland).";
  EXPECT_FALSE(form_->Check1->isEnabled());
  EXPECT_EQ(form_->Check1->toolTip(), why);
  QAccessibleInterface* box = Accessible(form_->Check1);
  EXPECT_TRUE(box->state().disabled);
  EXPECT_EQ(box->text(QAccessible::Description), why);
  EXPECT_EQ(form_->Check1->checkState(), Qt::Unchecked);
}

TEST_F(MainWindowAccessibilityTest, EnterAndSpacePressTheFocusedButtonOnce) {
  struct Row {
    const char* what;
    QPushButton* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
  };
  const Row rows[] = {
      {"Return on Start", form_->Start, Qt::Key_Return, Qt::NoModifier, 1},
      {"keypad Enter on Start", form_->Start, Qt::Key_Enter, Qt::KeypadModifier, 1},
      {"Space on Start", form_->Start, Qt::Key_Space, Qt::NoModifier, 1},
      {"Return on Toggle scale", form_->ToggleScale, Qt::Key_Return, Qt::NoModifier, 1},
      {"Space on Toggle scale", form_->ToggleScale, Qt::Key_Space, Qt::NoModifier, 1},
      {"Ctrl+Return is not a press", form_->Start, Qt::Key_Return, Qt::ControlModifier, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.button->setFocus();
    ASSERT_TRUE(row.button->hasFocus());
    QSignalSpy clicks(row.button, &QPushButton::clicked);
    QTest::keyClick(row.button, row.key, row.modifiers);
    EXPECT_EQ(clicks.count(), row.clicks);
  }
  // A held Enter presses once, not again with every repeat.
  form_->Start->setFocus();
  QSignalSpy clicks(form_->Start, &QPushButton::clicked);
  for (bool repeat : {false, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(form_->Start, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(form_->Start, &release);
  EXPECT_EQ(clicks.count(), 1);
}

// The keys of the graph move a marker over the samples on show; the marked sample's readout,
// its world time and its totals as the grid shows them, begins the graph's description.
TEST_F(MainWindowAccessibilityTest, TheGraphsKeysMarkASampleThatBeginsTheDescription) {
  QAccessibleInterface* graph = Accessible(form_->Picture1);
  auto description = [&] { return graph->text(QAccessible::Description).toStdString(); };
  form_->Start->click();
  Sample("10", "0|100|2|");
  Sample("20", "0|300|5|");
  Sample("30", "0|250.5|1|");
  form_->Picture1->setFocus();
  ASSERT_TRUE(form_->Picture1->hasFocus());
  const std::string whole = description();
  ASSERT_EQ(whole.rfind("Time (100 seconds); samples on show: 3;", 0), 0u) << whole;

  const std::string t10 = "World time 10: age 10, energy 100, speed 2";
  const std::string t20 = "World time 20: age 20, energy 300, speed 5";
  const std::string t30 = "World time 30: age 30, energy 250.5, speed 1";
  const float step = form_->View().StepX();
  struct Row {
    const char* what;
    Qt::Key key;
    std::optional<int> marked;  // position of the marker, none when removed
    std::string readout;
  };
  const Row rows[] = {
      {"End: the newest", Qt::Key_End, 2, t30},
      {"Left", Qt::Key_Left, 1, t20},
      {"Left again", Qt::Key_Left, 0, t10},
      {"Left at the oldest stays", Qt::Key_Left, 0, t10},
      {"Right", Qt::Key_Right, 1, t20},
      {"Home: the oldest", Qt::Key_Home, 0, t10},
      {"End", Qt::Key_End, 2, t30},
      {"Right at the newest stays", Qt::Key_Right, 2, t30},
      {"Escape removes it", Qt::Key_Escape, std::nullopt, ""},
      {"Left from none: the newest", Qt::Key_Left, 2, t30},
      {"Escape", Qt::Key_Escape, std::nullopt, ""},
      {"Right from none: the oldest", Qt::Key_Right, 0, t10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QTest::keyClick(form_->Picture1, row.key);
    if (row.marked) {
      ASSERT_TRUE(form_->Picture1->Marker().has_value());
      EXPECT_EQ(*form_->Picture1->Marker(), step * static_cast<float>(*row.marked));
      EXPECT_EQ(description(), row.readout + "; " + whole);
      EXPECT_TRUE(QToolTip::isVisible());
      EXPECT_EQ(TipText(), row.readout);
    } else {
      EXPECT_FALSE(form_->Picture1->Marker().has_value());
      EXPECT_EQ(description(), whole);
    }
  }

  // A new sample: the marker keeps its place, the description its sample and the new whole.
  Sample("40", "0|100|2|");
  EXPECT_EQ(*form_->Picture1->Marker(), 0.0f);
  EXPECT_EQ(description().rfind(t10 + "; Time (100 seconds); samples on show: 4;", 0), 0u)
      << description();
  // Start empties the graph, and the marker goes with its samples.
  form_->Start->click();
  form_->Start->click();
  EXPECT_FALSE(form_->Picture1->Marker().has_value());
  EXPECT_EQ(description(), "Time (100 seconds); no samples yet");

  // Leaving the graph removes the marker.
  Sample("50", "0|100|2|");
  form_->Picture1->setFocus();
  QTest::keyClick(form_->Picture1, Qt::Key_End);
  ASSERT_TRUE(form_->Picture1->Marker().has_value());
  QTest::keyClick(form_->Picture1, Qt::Key_Tab);
  EXPECT_FALSE(form_->Picture1->hasFocus());
  EXPECT_FALSE(form_->Picture1->Marker().has_value());
  EXPECT_EQ(description().rfind("Time (100 seconds); samples on show: 1;", 0), 0u) << description();
}

// Hovering the graph: the tooltip reads the sample nearest to the pointer, on either scale.
TEST_F(MainWindowAccessibilityTest, TheTooltipReadsTheSampleUnderThePointer) {
  form_->Start->click();
  Sample("10", "0|100|2|");
  Sample("20", "0|300|5|");
  Sample("30", "0|250.5|1|");
  PictureBox* picture = form_->Picture1;
  const auto hover = [&](float x) {
    const QPoint at = picture->PositionOf(QPointF(x, 100)).toPoint();
    QHelpEvent help(QEvent::ToolTip, at, picture->mapToGlobal(at));
    QApplication::sendEvent(picture, &help);
  };
  const float step = form_->View().StepX();
  struct Row {
    const char* what;
    float x;  // twips
    const char* readout;
  };
  const Row rows[] = {
      {"the oldest at the left edge", 0, "World time 10: age 10, energy 100, speed 2"},
      {"nearer the second", step * 0.7f, "World time 20: age 20, energy 300, speed 5"},
      {"right of the newest", 2000, "World time 30: age 30, energy 250.5, speed 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    hover(row.x);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(TipText(), row.readout);
  }
  EXPECT_FALSE(picture->Marker().has_value()) << "the pointer sets no marker";
  // The long scale holds the second sample only; an empty scale shows no tooltip.
  form_->ToggleScale->click();
  hover(0);
  EXPECT_EQ(TipText(), "World time 20: age 20, energy 300, speed 5");
  form_->Start->click();
  form_->Start->click();
  QToolTip::hideText();  // it fades out
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
      << "the tooltip did not go within 5 s";
  hover(0);
  EXPECT_FALSE(QToolTip::isVisible());
}

// Ctrl+Q and Ctrl+W close the window from any control, as its close button does, and the
// program then ends with status 0.
TEST(DesktopKeys, CloseTheWindowAndEndTheProgramWithStatusZero) {
  testsupport::ScriptedEngine engine;
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed{box};
  const struct {
    Qt::Key key;
    const char* what;
  } rows[] = {{Qt::Key_Q, "Ctrl+Q"}, {Qt::Key_W, "Ctrl+W"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int endings = 0;
    Form1 form(std::make_unique<testsupport::ManualIntervalTimer>(), [&](int) { ++endings; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.MSFlexGrid1->setFocus();
    QTimer::singleShot(0, &form,
                       [&] { QTest::keyClick(form.MSFlexGrid1, row.key, Qt::ControlModifier); });
    // The event loop ends when the last window closes; a limit in case it never does.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(99); });
    limit.start(10000);
    EXPECT_EQ(QApplication::exec(), 0) << "the window did not close within 10 s";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(box.texts.empty());
  }
}

}  // namespace
