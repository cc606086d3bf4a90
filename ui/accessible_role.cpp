#include "ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tarvolin::ui {

namespace {

constexpr const char* kRoleProperty = "tarvolinAccessibleRole";

// Asked for each class of an object, the most derived first: answers only
// for the widget's own class, and only for a widget given a role.
QAccessibleInterface* WithRole(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (class_name != QLatin1String(object->metaObject()->className())) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object),
                               static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void ExposeWithRole(QWidget* widget, QAccessible::Role role) {
  static const bool kInstalled = [] {
    QAccessible::installFactory(WithRole);
    return true;
  }();
  static_cast<void>(kInstalled);
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace tarvolin::ui
