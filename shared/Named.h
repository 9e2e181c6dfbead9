#pragma once

#include <QObject>

// Gives a new control its object name (the name by which code and tests find it) and returns it:
//   SpeedButton1 = Named(new QPushButton(QStringLiteral("确定(&O)")), "SpeedButton1");
template <class Widget> Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}
