#pragma once

#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "platform/interval_timer.h"
#include "sampling/keep_running.h"
#include "sampling/monitor_figures.h"
#include "sampling/poll_cycle.h"
#include "sampling/population_table.h"
#include "sampling/sample_record.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace window {

class FlexGridWidget;
class PictureBox;

// The program's only window. It owns every control and all of the program's state, wires each
// control's event to its handler, and implements the steps of a sample for the poll cycle.
// Every handler is entered through one guard: an error that reaches it is shown in a message
// box that names it, and the program then ends with a non-zero status. Handlers never run
// inside one another: while one waits for the engine (the event loop runs meanwhile), every
// other handler, closing the window included, is held and runs in order once the running one
// has returned; a tick that falls due meanwhile is held once and runs after them. Once the
// window's close is accepted, or SIGTERM or SIGINT has arrived, nothing more is handled.
class Form1 final : public QWidget,
                    private sampling::SampleSteps,
                    private sampling::KeepRunning::Listener {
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
  // Over the top of Picture1 while an engine that keeps failing is tried again (KeepRunning):
  // that the engine cannot be reached, and why, as plain text; hidden otherwise.
  QLabel* EngineNote;

  // From now on every sample is appended to `record` as well, with its wall time and the time
  // the window was made (this run's start). A write that fails shows one message naming the
  // file, and recording stops; monitoring goes on.
  void RecordTo(std::unique_ptr<sampling::RecordFile> record) { record_ = std::move(record); }

  // From now on the figures follow monitoring: its state, its ticks and every sample.
  void ExportTo(sampling::MonitorFigures& figures);

  // From now on an engine that fails does not end the program: no box, one line on standard
  // error per failure episode, EngineNote shown while it lasts, and the engine tried again
  // after a growing wait (sampling::KeepRunning). Other errors still end it.
  void KeepRunning();

  // The end of the record: rows that wait for a slow reader get up to kRecordEndWait to go;
  // how many could not is said on standard error. Recording stops. Safe to call again.
  void FinishRecord();
  static constexpr std::chrono::milliseconds kRecordEndWait{1000};

  // The state, read by tests.
  const graph::SampleHistory& History() const { return history_; }
  const sampling::PopulationTable& Population() const { return population_; }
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

  // sampling::SampleSteps
  void EmptyRings() override;
  void DrawBackground() override;
  void ReadPopulation() override;
  void ShowReadings() override;
  void StoreSample() override;
  void RedrawGraph() override;
  void EngineRestarted() override;
  void ShowRunning(bool running) override;

  // sampling::KeepRunning::Listener
  void EngineAnswered() override;
  void EngineFailed(const core::Error& error, const std::string& reason) override;

  // After a failed write to the record: shows the message once, and recording stops.
  void StopRecordingIfFailed(const std::optional<std::string>& failure);

  // Tells assistive tools what the graph now shows (Picture1's description).
  void DescribeGraph();
  // While a query waits for the bus to start the engine: a busy cursor over the window, and
  // the graph's description says so.
  void ShowEngineStarting(bool starting);

  using Handler = void (Form1::*)();
  // Runs a handler, or holds it while another runs; see the class comment.
  void Guard(Handler handler);
  // Runs one handler; an error that escapes it is reported and ends the program.
  void Run(Handler handler);
  // A close that came while a handler ran, accepted in its turn once none runs.
  void CloseWhenIdle();
  // The tick held while a handler ran, unless one has run since.
  void RunHeldTick();

  Ending ending_;
  bool ended_ = false;
  bool handling_ = false;
  std::deque<Handler> held_;
  bool tickHeld_ = false;
  std::unique_ptr<sampling::RecordFile> record_;
  std::unique_ptr<sampling::KeepRunning> keepRunning_;
  bool engineStarting_ = false;
  sampling::MonitorFigures* figures_ = nullptr;
  const std::chrono::system_clock::time_point runStart_ = std::chrono::system_clock::now();

  // The state of the subsystems, in the order they are first named by the window's state:
  // ring indices and series, the readings and totals, the world times, the graph geometry.
  graph::SampleHistory history_;
  sampling::PopulationTable population_;
  sampling::PollCycle poll_;
  graph::GraphView view_;
};

// The text of the box that reports an unhandled error: its number and its description.
std::string UnhandledErrorText(int number, const std::string& description,
                               const std::string& busName);

}  // namespace window
