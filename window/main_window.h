#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "platform/interval_timer.h"
#include "sampling/poll_cycle.h"
#include "sampling/population_table.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class FlexGridWidget;
class PictureBox;

// The program's only window. It owns every control and all of the program's state, wires each
// control's event to its handler, and implements the steps of a sample for the poll cycle.
// Every handler is entered through one guard: an error that reaches it is shown in a message
// box that names it, and the program then ends with a non-zero status.
class Form1 final : public QWidget, private sampling::SampleSteps {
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

  // The state, read by tests.
  const graph::SampleHistory& History() const { return history_; }
  const sampling::PopulationTable& Population() const { return population_; }
  const sampling::PollCycle& Poll() const { return poll_; }
  const graph::GraphView& View() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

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
  void SetStartCaption(std::string_view caption) override;

  // Tells assistive tools what the graph now shows (Picture1's description).
  void DescribeGraph();

  // Runs a handler; an error that escapes it is reported and ends the program.
  void Guard(void (Form1::*handler)());

  Ending ending_;
  bool ended_ = false;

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
