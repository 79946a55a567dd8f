#include "window/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "core/error.h"
#include "platform/keep_on_top.h"
#include "platform/message_box.h"
#include "platform/module1.h"
#include "platform/qt_interval_timer.h"
#include "window/accessible_roles.h"
#include "window/enter_presses_button.h"
#include "window/flex_grid_widget.h"
#include "window/graph_description.h"
#include "window/keep_on_top_box.h"
#include "window/picture_box.h"
#include "window/readings_grid.h"
#include "window/twips.h"

namespace window {

namespace {

constexpr int kClientWidth = 3015;  // twips
constexpr int kClientHeight = 7470;

// The words of the window: the Start button while stopped and while running, and the time
// axis for each scale, short first.
constexpr char kStartCaption[] = "Start";
constexpr char kStopCaption[] = "Stop";
constexpr const char* kScaleCaptions[] = {"Time (100 seconds)", "Time (1000 seconds)"};

// Places a control at a position and size given in twips, relative to its container.
template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
  control->setGeometry(TwipsToLogical(left), TwipsToLogical(top), TwipsToLogical(width),
                       TwipsToLogical(height));
  return control;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top, int width,
                        int height) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  PressOnEnter(*button);
  return Place(button, left, top, width, height);
}

QLabel* MakeLabel(QWidget* parent, std::string_view caption, int left, int top, int width,
                  int height) {
  auto* label =
      new QLabel(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  return Place(label, left, top, width, height);
}

// A legend line of `series`: horizontal, one pixel wide, from (x1, y) to (x2, y) in twips, in
// the series' colour, named for assistive tools after its colour and series.
QWidget* MakeLine(QWidget* parent, int x1, int x2, int y, const sampling::SeriesInfo& series) {
  auto* line = new QWidget(parent);
  line->setAccessibleName(QString::fromUtf8(series.colourName.data(), series.colourName.size()) +
                          QStringLiteral(" line: total ") +
                          QString::fromUtf8(series.name.data(), series.name.size()));
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window,
                   QColor(core::RedOf(series.colour), core::GreenOf(series.colour),
                          core::BlueOf(series.colour)));
  line->setPalette(palette);
  line->setGeometry(TwipsToLogical(x1), TwipsToLogical(y), TwipsToLogical(x2 - x1) + 1, 1);
  return line;
}

// The value of a check box as the window reads it: 0 unchecked, 1 checked, 2 greyed.
int CheckValue(Qt::CheckState state) {
  switch (state) {
    case Qt::Unchecked:
      return 0;
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
  }
  return 0;
}

// MS Sans Serif where it is installed, else the nearest in its metrics (Arial's, which
// Liberation Sans shares), else any sans font.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setWeight(QFont::Normal);
  return font;
}

void EndProgram(int status) {
  if (QCoreApplication::instance() != nullptr && QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::exit(status);
  } else {
    std::exit(status);
  }
}

}  // namespace

std::string UnhandledErrorText(int number, const std::string& description,
                               const std::string& busName) {
  std::string text = "Run-time error '" + std::to_string(number) + "':\n\n" + description;
  if (!busName.empty() && busName != description)
    text += "\n(" + busName + ")";
  return text;
}

Form1::Form1(std::unique_ptr<platform::IntervalTimer> timer, Ending ending)
    : timer_(timer ? std::move(timer) : std::make_unique<platform::QtIntervalTimer>()),
      ToggleScale(MakeButton(this, "Toggle scale", 120, 5280, 1095, 375)),
      Picture1(Place(new PictureBox(this), 120, 3480, 2775, 1695)),
      Check1(Place(new QCheckBox(QStringLiteral("Keep on top"), this), 240, 6960, 1215, 255)),
      Start(MakeButton(this, kStartCaption, 1680, 6960, 1095, 375)),
      Timer1(*timer_),
      MSFlexGrid1(Place(new FlexGridWidget(this), 120, 120, 2775, 3225)),
      Frame1(Place(new QGroupBox(QStringLiteral("Key"), this), 120, 5760, 2775, 1095)),
      Line1(MakeLine(Frame1, 120, 360, 360, sampling::kSeries[0])),
      Line2(MakeLine(Frame1, 120, 360, 600, sampling::kSeries[1])),
      Line3(MakeLine(Frame1, 120, 360, 840, sampling::kSeries[2])),
      Label3(MakeLabel(Frame1, sampling::kSeries[1].legend, 480, 480, 2055, 255)),
      Label4(MakeLabel(Frame1, sampling::kSeries[2].legend, 480, 720, 1935, 255)),
      Label2(MakeLabel(Frame1, sampling::kSeries[0].legend, 480, 240, 1695, 255)),
      Label1(MakeLabel(this, kScaleCaptions[0], 1440, 5280, 1575, 255)),
      ending_(ending ? std::move(ending) : Ending(EndProgram)),
      poll_(Timer1, *this),
      view_(history_, *Picture1) {
  InstallAccessibleRoles();
  setWindowTitle(QStringLiteral("Tavrel Monitor"));
  setWindowIcon(QIcon(QStringLiteral(":/tavrel-monitor.png")));
  setFont(WindowFont());
  resize(TwipsToLogical(kClientWidth), TwipsToLogical(kClientHeight));

  Frame1->setFocusPolicy(Qt::NoFocus);
  Check1->setFocusPolicy(Qt::StrongFocus);
  Picture1->setFocusPolicy(Qt::StrongFocus);
  MSFlexGrid1->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(Start, MSFlexGrid1);
  setTabOrder(MSFlexGrid1, Check1);
  setTabOrder(Check1, Picture1);
  setTabOrder(Picture1, ToggleScale);
  Start->setFocus();
  MSFlexGrid1->setAccessibleName(QStringLiteral("Readings"));
  Picture1->setAccessibleName(QStringLiteral("Graph"));

  connect(Start, &QPushButton::clicked, this, [this] { Guard(&Form1::Start_Click); });
  connect(ToggleScale, &QPushButton::clicked, this, [this] { Guard(&Form1::ToggleScale_Click); });
  // Any change of Check1's value, not only a click; it also follows the window manager.
  new KeepOnTopBox(*Check1, *this, [this] { Guard(&Form1::Check1_Click); });
  Timer1.OnTick([this] { Guard(&Form1::Timer1_Timer); });
  // A picture lost to a change of screen is drawn again as a paint of the window would.
  connect(Picture1, &PictureBox::redrawRequested, this, [this] { Guard(&Form1::Form_Paint); });

  Guard(&Form1::Form_Load);
}

Form1::~Form1() {
  Timer1.OnTick({});
}

void Form1::paintEvent(QPaintEvent* event) {
  // Only a paint that reaches the picture area redraws the graph: a button's hover or a
  // caption's change repaints the window behind that control alone. The bounding rectangle,
  // not the region: the region leaves out the opaque picture itself.
  if (event->rect().intersects(Picture1->geometry()))
    Guard(&Form1::Form_Paint);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (handling_) {
    event->ignore();
    Guard(&Form1::CloseWhenIdle);
    return;
  }
  QWidget::closeEvent(event);
}

void Form1::CloseWhenIdle() {
  // After the running handler has returned, from the event loop, as a close by the user.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Form1::Guard(Handler handler) {
  if (ended_)
    return;  // the program is ending; nothing more is handled
  if (handling_) {
    // A tick that falls due meanwhile is dropped, as while a box is open; one repaint held is
    // as good as many.
    const bool redundant = handler == &Form1::Timer1_Timer ||
                           (handler == &Form1::Form_Paint &&
                            std::find(held_.begin(), held_.end(), handler) != held_.end());
    if (!redundant)
      held_.push_back(handler);
    return;
  }
  Run(handler);
  while (!held_.empty() && !ended_) {
    const Handler next = held_.front();
    held_.pop_front();
    Run(next);
  }
  held_.clear();
}

void Form1::Run(Handler handler) {
  handling_ = true;
  std::string text;
  try {
    (this->*handler)();
    handling_ = false;
    return;
  } catch (const core::Error& error) {
    text = UnhandledErrorText(error.Number(), error.Description(), error.BusName());
  } catch (const std::exception& error) {
    text = UnhandledErrorText(core::kInvalidArgument, error.what(), {});
  } catch (...) {
    text = UnhandledErrorText(core::kInvalidArgument, "Unknown error", {});
  }
  ended_ = true;
  platform::CurrentMessageBox().ShowStop(text);
  ending_(1);
  handling_ = false;
}

void Form1::Form_Load() {
  InitGrid(*MSFlexGrid1);
  view_.InitPlotArea();
  history_.InitSeries(view_);
  DescribeGraph();
}

void Form1::Form_Paint() {
  view_.Form_Paint();
}

void Form1::Check1_Click() {
  const std::int32_t stacking = platform::StackingFor(CheckValue(Check1->checkState()));
  // The outer rectangle in twips, converted at the display's own ratio of twips to pixels.
  const QRect outer = frameGeometry();
  const platform::Rect twips{outer.x() * double{kTwipsPerLogicalPixel},
                             outer.y() * double{kTwipsPerLogicalPixel},
                             outer.width() * double{kTwipsPerLogicalPixel},
                             outer.height() * double{kTwipsPerLogicalPixel}};
  const platform::PixelRect pixels =
      platform::TwipsToPixels(twips, kTwipsPerLogicalPixel / devicePixelRatioF());
  Module1::SetWindowPos(static_cast<std::int32_t>(winId()), stacking, pixels.left, pixels.top,
                        pixels.width, pixels.height,
                        Module1::SWP_NOACTIVATE | Module1::SWP_SHOWWINDOW);
}

void Form1::Start_Click() {
  poll_.Start_Click();
}

void Form1::ExportTo(sampling::MonitorFigures& figures) {
  figures_ = &figures;
  figures_->SetRunning(poll_.Running());
}

void Form1::Timer1_Timer() {
  if (figures_ && poll_.Running())
    figures_->CountTick();
  poll_.Timer1_Timer();
  // Rows that a slow reader of the record has not taken yet go on as it takes them.
  if (record_ && record_->Backlog() > 0)
    StopRecordingIfFailed(record_->Flush());
}

void Form1::ToggleScale_Click() {
  view_.ToggleScale_Click();
  Label1->setText(QString::fromLatin1(kScaleCaptions[view_.ScaleIndex()]));
  DescribeGraph();
}

void Form1::EmptyRings() {
  history_.EmptyRings();
  DescribeGraph();
}

void Form1::DrawBackground() {
  view_.DrawBackground();
}

void Form1::ReadPopulation() {
  population_.ReadPopulation(poll_.WorldTime());
}

void Form1::ShowReadings() {
  window::ShowReadings(*MSFlexGrid1, population_.Readings, population_.Totals);
  const sampling::RowTimes times{std::chrono::system_clock::now(), runStart_};
  if (figures_)
    figures_->TakeSample(poll_.WorldTime(), population_.Readings, population_.Totals, times.wall);
  if (!record_)
    return;
  StopRecordingIfFailed(record_->Append(
      sampling::RecordRow(times, poll_.WorldTime(), population_.Readings, population_.Totals)));
}

void Form1::StopRecordingIfFailed(const std::optional<std::string>& failure) {
  if (!failure)
    return;
  record_.reset();
  platform::CurrentMessageBox().ShowStop(*failure + ". Recording has stopped.");
}

void Form1::StoreSample() {
  history_.StoreSample(population_.Totals);
}

void Form1::RedrawGraph() {
  view_.RedrawGraph();
  DescribeGraph();
}

void Form1::DescribeGraph() {
  Picture1->setAccessibleDescription(QString::fromStdString(
      GraphDescription(history_, view_.ScaleIndex(), kScaleCaptions[view_.ScaleIndex()])));
}

void Form1::ShowRunning(bool running) {
  Start->setText(QString::fromLatin1(running ? kStopCaption : kStartCaption));
  if (figures_)
    figures_->SetRunning(running);
}

}  // namespace window
