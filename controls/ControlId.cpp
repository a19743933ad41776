/*
 * Stores a control id as the dynamic Qt property named by kProperty and reads it back; a null
 * widget is ignored, and a null object or one without the property reads as 0.
 */
#include "controls/ControlId.h"

#include <QVariant>

namespace {
constexpr char kProperty[] = "controlId";
}

void SetControlId(QWidget* widget, int id) {
    if (widget) widget->setProperty(kProperty, id);
}

int ControlIdOf(const QObject* object) {
    if (!object) return 0;
    const QVariant value = object->property(kProperty);
    return value.isValid() ? value.toInt() : 0;
}
