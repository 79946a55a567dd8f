#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "platform/dbus/bus_automation.h"
#include "platform/interval_timer.h"
#include "sampling/keep_running.h"
#include "sampling/poll_cycle.h"
#include "sampling/population_table.h"
#include "sampling/sample_sink.h"
#include "window/graph_sink.h"
#include "window/grid_sink.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace window {

class FlexGridWidget;
class GraphReadout;
class PictureBox;

// The program's only window. It owns every control and the state of the grid, the graph and
// the poll cycle, and wires each control's event to its handler; samples go from the poll
// cycle to the sinks that start-up adds (SampleTo), its own grid and graph among them.
// Every handler is entered through one guard: an error that reaches it is shown in a message
// box that names it, and the program then ends with a non-zero status. Handlers never run
// inside one another: while one waits for the engine (the event loop runs meanwhile), input
// that would run another is held and runs in order once the running one has returned, and
// any number of repaints become one, after it; Timer1 itself owes the tick that falls due
// meanwhile. A close while a handler runs ends the program at once, the call in flight
// abandoned, as SIGTERM does; once the window's close is accepted, or SIGTERM or SIGINT has
// arrived, nothing more is handled.
class Form1 final : public QWidget, private sampling::KeepRunning::Listener {
  Q_OBJECT

  // First, so Timer1 can refer to it.
  std::unique_ptr<platform::IntervalTimer> timer_;

 public:
  // How the program ends after an unhandled error; by default the event loop is left with
  // status 1 (or the process exits, when no loop is running yet).
  using Ending = std::function<void(int status)>;

  // `timer` stands for Timer1 (the real QTimer-based one when null).
  explicit Form1(std::unique_ptr<platform::IntervalTimer> timer = nullptr, Ending ending = {});
  ~Form1() override;

  // The controls, by their names, in the order the window creates them: where two touch, the
  // later one lies above.
  QPushButton* ToggleScale;
  PictureBox* Picture1;
  QCheckBox* Check1;
  QPushButton* Start;
  platform::IntervalTimer& Timer1;
  FlexGridWidget* MSFlexGrid1;
  QGroupBox* Frame1;
  QWidget* Line1;
  QWidget* Line2;
  QWidget* Line3;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label2;
  QLabel* Label1;
  // Under Check1 where keep-on-top is not available, so that it is seen without the tooltip
  // a disabled box never shows to the keyboard; null where it is available.
  QLabel* Check1Note = nullptr;
  // Over Picture1 while an engine that keeps failing is tried again (KeepRunning): that the
  // engine cannot be reached, and why, as plain text; hidden otherwise.
  QLabel* EngineNote;

  // From now on `sink` follows monitoring too, after the sinks added before it.
  void SampleTo(sampling::SampleSink& sink) { poll_.AddSink(sink); }
  // The window's own sinks: the readings grid, and the graph with its description.
  sampling::SampleSink& Grid() { return gridSink_; }
  sampling::SampleSink& Graph() { return graphSink_; }

  // From now on an engine that fails does not end the program: no box, one line on standard
  // error per failure episode, EngineNote shown while it lasts, and the engine tried again
  // after a growing wait (sampling::KeepRunning). Other errors still end it.
  void KeepRunning();

  // The state, read by tests.
  const graph::SampleHistory& History() const { return history_; }
  const sampling::PopulationTable& Population() const { return poll_.Population(); }
  const sampling::PollCycle& Poll() const { return poll_; }
  const graph::GraphView& View() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void Form_Paint();
  void Check1_Click();
  void Start_Click();
  void Timer1_Timer();
  void ToggleScale_Click();

  // sampling::KeepRunning::Listener
  void EngineAnswered() override;
  void EngineFailed(const core::Error& error, const std::string& reason) override;

  // Tells assistive tools what the graph now shows (Picture1's description).
  void DescribeGraph();
  // While a query waits for the bus to start the engine: a busy cursor over the window, and
  // the graph's description says so.
  void ShowEngineStarting(bool starting);

  using Handler = void (Form1::*)();
  // Runs a handler, or holds it while another runs; see the class comment.
  void Guard(Handler handler);
  // Form_Paint through the guard: while another handler runs, one repaint is held for all.
  void GuardPaint();
  // Runs one handler; an error that escapes it is reported and ends the program.
  void Run(Handler handler);
  // Whether the program is ending, so that nothing more is handled.
  bool ProgramEnding() const;

  Ending ending_;
  bool ended_ = false;
  bool handling_ = false;
  std::deque<Handler> held_;
  bool repaintHeld_ = false;
  std::unique_ptr<sampling::KeepRunning> keepRunning_;
  bool engineStarting_ = false;
  GraphReadout* readout_ = nullptr;  // a child of Picture1

  // The state of the subsystems, in the order they are first named by the window's state:
  // ring indices and series, the readings and totals with the world times, the graph geometry.
  graph::SampleHistory history_;
  sampling::PollCycle poll_;
  graph::GraphView view_;
  GridSink gridSink_;
  GraphSink graphSink_;
  // Last: a query that waits for the engine to start is shown for as long as the window lives.
  platform::ScopedActivationWatch activationWatch_;
};

// The text of the box that reports an unhandled error: its number and its description.
std::string UnhandledErrorText(int number, const std::string& description,
                               const std::string& busName);

}  // namespace window
