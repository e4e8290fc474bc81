#pragma once
// The date field of the dialogs: dd.mm.yyyy with a four-digit year and a drop-down calendar
// whose weeks start on Monday.

#include <QString>

#include "platform/base/date.h"

class QDateEdit;

namespace lv::core {

QDateEdit* makeDateEdit(const QString& objectName, Date value);

}  // namespace lv::core
