#include "window/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace window {

namespace {

constexpr double kSmallestPointSize = 6.0;
constexpr double kPointStep = 0.25;

bool AllFit(const QWidget& control, const QStringList& captions) {
  const QFontMetrics metrics(control.font());
  for (const QString& caption : captions) {
    if (metrics.horizontalAdvance(caption) > CaptionRoom(control, caption))
      return false;
  }
  return true;
}

}  // namespace

int CaptionRoom(const QWidget& control, const QString& caption) {
  if (const auto* label = qobject_cast<const QLabel*>(&control))
    return label->contentsRect().width() - 2 * label->margin();
  const auto* button = qobject_cast<const QAbstractButton*>(&control);
  if (button == nullptr)
    return 0;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = caption;
  if (qobject_cast<const QCheckBox*>(button) != nullptr)
    return control.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
  if (qobject_cast<const QPushButton*>(button) != nullptr)
    return control.style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  return 0;
}

void FitCaptions(QWidget& control, const QStringList& captions) {
  QFont font = control.font();
  double size = font.pointSizeF();
  while (size - kPointStep >= kSmallestPointSize && !AllFit(control, captions)) {
    size -= kPointStep;
    font.setPointSizeF(size);
    control.setFont(font);
  }
}

void FitCaptionsTogether(std::initializer_list<std::pair<QWidget*, QStringList>> group) {
  double smallest = 0;
  for (const auto& [control, captions] : group) {
    FitCaptions(*control, captions);
    const double size = control->font().pointSizeF();
    smallest = smallest == 0 ? size : std::min(smallest, size);
  }
  for (const auto& member : group) {
    QFont font = member.first->font();
    font.setPointSizeF(smallest);
    member.first->setFont(font);
  }
}

}  // namespace window
