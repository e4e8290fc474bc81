#pragma once
// Conversions between the UTF-8 strings and dates of the logic and Qt's types.

#include <QDate>
#include <QString>
#include <string>

#include "platform/base/date.h"

namespace lv::ui {

inline QString toQString(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string toStd(const QString& s) {
    return s.toStdString();
}

// A null Date gives an invalid QDate and back.
QDate toQDate(Date d);
Date toDate(QDate d);

}  // namespace lv::ui
