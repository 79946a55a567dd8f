#include "window/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "window/main_window.h"
#include "window/picture_box.h"

namespace window {

namespace {

QAccessibleInterface* RoleFactory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(Form1::staticMetaObject.className()))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (className == QLatin1String(PictureBox::staticMetaObject.className()))
    return new QAccessibleWidget(widget, QAccessible::Chart);
  return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(RoleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace window
