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
#include <cstdlib>
#include <exception>

#include "core/error.h"
#include "platform/dbus/bus_automation.h"
#include "platform/keep_on_top.h"
#include "platform/message_box.h"
#include "platform/module1.h"
#include "platform/qt/interval_timer.h"
#include "platform/qt/quit_on_signal.h"
#include "sampling/series.h"
#include "window/accessible_roles.h"
#include "window/caption_fit.h"
#include "window/close_keys.h"
#include "window/enter_presses_button.h"
#include "window/flex_grid_widget.h"
#include "window/graph_description.h"
#include "window/graph_readout.h"
#include "window/keep_on_top_box.h"
#include "window/picture_box.h"
#include "window/readings_grid.h"
#include "window/translations.h"
#include "window/twips.h"

namespace window {

namespace {

constexpr int kClientWidth = 3015;  // twips
constexpr int kClientHeight = 7470;

// The words of the window: the Start button while stopped and while running, and the time
// axis for each scale, short first; shown through Form1::tr.
constexpr char kStartCaption[] = QT_TRANSLATE_NOOP("window::Form1", "Start");
constexpr char kStopCaption[] = QT_TRANSLATE_NOOP("window::Form1", "Stop");
constexpr const char* kScaleCaptions[] = {
    QT_TRANSLATE_NOOP("window::Form1", "Time (100 seconds)"),
    QT_TRANSLATE_NOOP("window::Form1", "Time (1000 seconds)")};

// Places a control at a position and size given in twips, relative to its container.
template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
  control->setGeometry(TwipsToLogical(left), TwipsToLogical(top), TwipsToLogical(width),
                       TwipsToLogical(height));
  return control;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                        int height) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  PressOnEnter(*button);
  return Place(button, left, top, width, height);
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, int left, int top, int width,
                  int height) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  return Place(label, left, top, width, height);
}

// A legend line of `series`: horizontal, one pixel wide, from (x1, y) to (x2, y) in twips, in
// the series' colour, named for assistive tools after its colour and series.
QWidget* MakeLine(QWidget* parent, int x1, int x2, int y, const sampling::SeriesInfo& series) {
  auto* line = new QWidget(parent);
  line->setAccessibleName(QCoreApplication::translate("window::Form1", "%1 line: total %2")
                              .arg(SeriesText(series.colourName), SeriesText(series.name)));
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
// Liberation Sans shares; the package depends on it), else any sans font, in which the
// captions are fitted to their controls (FitCaptions).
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
  QString text = QCoreApplication::translate("window::Form1", "Run-time error '%1':").arg(number) +
                 QStringLiteral("\n\n") + QString::fromStdString(description);
  if (!busName.empty() && busName != description)
    text += QStringLiteral("\n(") + QString::fromStdString(busName) + QLatin1Char(')');
  return text.toStdString();
}

Form1::Form1(std::unique_ptr<platform::IntervalTimer> timer, Ending ending)
    : timer_(timer ? std::move(timer) : std::make_unique<platform::QtIntervalTimer>()),
      ToggleScale(MakeButton(this, tr("Toggle scale"), 120, 5280, 1095, 375)),
      Picture1(Place(new PictureBox(this), 120, 3480, 2775, 1695)),
      Check1(Place(new QCheckBox(tr("Keep on top"), this), 240, 6960, 1215, 255)),
      Start(MakeButton(this, tr(kStartCaption), 1680, 6960, 1095, 375)),
      Timer1(*timer_),
      MSFlexGrid1(Place(new FlexGridWidget(this), 120, 120, 2775, 3225)),
      Frame1(Place(new QGroupBox(tr("Key"), this), 120, 5760, 2775, 1095)),
      Line1(MakeLine(Frame1, 120, 360, 360, sampling::kSeries[0])),
      Line2(MakeLine(Frame1, 120, 360, 600, sampling::kSeries[1])),
      Line3(MakeLine(Frame1, 120, 360, 840, sampling::kSeries[2])),
      Label3(MakeLabel(Frame1, SeriesText(sampling::kSeries[1].legend), 480, 480, 2055, 255)),
      Label4(MakeLabel(Frame1, SeriesText(sampling::kSeries[2].legend), 480, 720, 1935, 255)),
      Label2(MakeLabel(Frame1, SeriesText(sampling::kSeries[0].legend), 480, 240, 1695, 255)),
      Label1(MakeLabel(this, tr(kScaleCaptions[0]), 1440, 5280, 1575, 255)),
      EngineNote(MakeLabel(this, QString(), 180, 3540, 2655, 1575)),
      ending_(ending ? std::move(ending) : Ending(EndProgram)),
      poll_(Timer1),
      view_(history_, *Picture1),
      gridSink_(*MSFlexGrid1),
      graphSink_(history_, view_, [this] { DescribeGraph(); }),
      activationWatch_([this](bool waiting) { ShowEngineStarting(waiting); }) {
  InstallAccessibleRoles();
  setWindowTitle(tr("Tavrel Monitor"));
  setWindowIcon(QIcon(QStringLiteral(":/tavrel-monitor.png")));
  setFont(WindowFont());
  resize(TwipsToLogical(kClientWidth), TwipsToLogical(kClientHeight));
  // A wider font than the layout was made for shrinks a caption rather than cut it.
  FitCaptions(*ToggleScale, {ToggleScale->text()});
  FitCaptions(*Check1, {Check1->text()});
  FitCaptions(*Start, {tr(kStartCaption), tr(kStopCaption)});
  FitCaptionsTogether(
      {{Label2, {Label2->text()}}, {Label3, {Label3->text()}}, {Label4, {Label4->text()}}});
  FitCaptions(*Label1, {tr(kScaleCaptions[0]), tr(kScaleCaptions[1])});

  Frame1->setFocusPolicy(Qt::NoFocus);
  Check1->setFocusPolicy(Qt::StrongFocus);
  Picture1->setFocusPolicy(Qt::StrongFocus);
  MSFlexGrid1->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(Start, MSFlexGrid1);
  setTabOrder(MSFlexGrid1, Check1);
  setTabOrder(Check1, Picture1);
  setTabOrder(Picture1, ToggleScale);
  Start->setFocus();
  MSFlexGrid1->setAccessibleName(tr("Readings"));
  Picture1->setAccessibleName(tr("Graph"));

  connect(Start, &QPushButton::clicked, this, [this] { Guard(&Form1::Start_Click); });
  connect(ToggleScale, &QPushButton::clicked, this, [this] { Guard(&Form1::ToggleScale_Click); });
  // Any change of Check1's value, not only a click; it also follows the window manager.
  new KeepOnTopBox(*Check1, *this, [this] { Guard(&Form1::Check1_Click); });
  if (!Check1->isEnabled()) {
    // In the strip between Check1 and the window's bottom edge, beside Start.
    Check1Note = MakeLabel(this, tr("(not available)"), 240, 7215, 1380, 255);
    Check1Note->setToolTip(Check1->toolTip());
    Check1Note->setAccessibleDescription(Check1->toolTip());
  }
  EngineNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  EngineNote->setWordWrap(true);
  EngineNote->setAttribute(Qt::WA_TransparentForMouseEvents);  // the graph's tooltip stays
  // Readable over the graph's lines, which stand still meanwhile.
  EngineNote->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 200);"));
  EngineNote->setAccessibleName(tr("Engine"));
  EngineNote->hide();
  Timer1.OnTick([this] { Guard(&Form1::Timer1_Timer); });
  // A picture lost to a change of screen is drawn again as a paint of the window would.
  connect(Picture1, &PictureBox::redrawRequested, this, [this] { GuardPaint(); });

  readout_ = new GraphReadout(*Picture1, history_, view_, [this] { DescribeGraph(); });
  CloseOnDesktopKeys(*this);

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
    GuardPaint();
}

void Form1::closeEvent(QCloseEvent* event) {
  ended_ = true;  // closed: nothing more is handled, not even a tick already due
  held_.clear();
  repaintHeld_ = false;
  QWidget::closeEvent(event);
  if (handling_)
    platform::QuitNow();  // inside a waiting call: the process ends here
}

bool Form1::ProgramEnding() const {
  return ended_ || platform::TerminationRequested();
}

void Form1::Guard(Handler handler) {
  if (ProgramEnding())
    return;
  if (handling_) {
    held_.push_back(handler);
    return;
  }
  Run(handler);
  while (!ProgramEnding() && (!held_.empty() || repaintHeld_)) {
    if (held_.empty()) {
      repaintHeld_ = false;
      Run(&Form1::Form_Paint);
      continue;
    }
    const Handler next = held_.front();
    held_.pop_front();
    Run(next);
  }
}

void Form1::GuardPaint() {
  if (handling_ && !ProgramEnding()) {
    repaintHeld_ = true;
    return;
  }
  Guard(&Form1::Form_Paint);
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
    text = UnhandledErrorText(core::kInvalidArgument, tr("Unknown error").toStdString(), {});
  }
  ended_ = true;
  platform::CurrentMessageBox().ShowStop(text);
  ending_(1);
  handling_ = false;
}

void Form1::Form_Load() {
  InitGrid(*MSFlexGrid1);
  view_.InitPlotArea();
  history_.InitSeries(view_.PlotHeight());
  view_.ShowShortScale();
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
  Start->setText(tr(poll_.Running() ? kStopCaption : kStartCaption));
}

void Form1::KeepRunning() {
  sampling::KeepRunning::Listener& told = *this;
  keepRunning_ = std::make_unique<sampling::KeepRunning>(told);
}

void Form1::EngineAnswered() {
  if (EngineNote->isHidden())
    return;
  EngineNote->hide();
  EngineNote->clear();
}

void Form1::EngineFailed(const core::Error&, const std::string& reason) {
  EngineNote->setText(tr("The engine cannot be reached; it is tried again until it answers.\n\n%1")
                          .arg(QString::fromStdString(platform::BoxText(reason))));
  EngineNote->show();
}

void Form1::Timer1_Timer() {
  if (keepRunning_) {
    keepRunning_->Tick([this] { poll_.Timer1_Timer(); });
  } else {
    poll_.Timer1_Timer();
  }
}

void Form1::ToggleScale_Click() {
  view_.ToggleScale_Click();
  Label1->setText(tr(kScaleCaptions[view_.ScaleIndex()]));
  DescribeGraph();
}

void Form1::DescribeGraph() {
  // The marked sample first, so that a screen reader reads it before the whole.
  readout_->Follow();
  const QString marked = readout_->MarkerReadout();
  Picture1->setAccessibleDescription(
      (marked.isEmpty() ? QString() : marked + QStringLiteral("; ")) +
      GraphDescription(history_, view_.ScaleIndex(), tr(kScaleCaptions[view_.ScaleIndex()]),
                       engineStarting_));
}

void Form1::ShowEngineStarting(bool starting) {
  engineStarting_ = starting;
  if (starting) {
    setCursor(Qt::BusyCursor);  // busy, not blocked: the window goes on answering
  } else {
    unsetCursor();
  }
  DescribeGraph();
}

}  // namespace window
