#include "platform/ui/qt_text.h"

namespace lv::ui {

QDate toQDate(Date d) {
    if (d.isNull()) return {};
    return QDate(d.year(), d.month(), d.day());
}

Date toDate(QDate d) {
    if (!d.isValid()) return {};
    return Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date{});
}

}  // namespace lv::ui
