#include "core/forms/date_edit.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

#include "platform/ui/qt_text.h"

namespace lv::core {

QDateEdit* makeDateEdit(const QString& objectName, Date value) {
    auto* edit = new QDateEdit;
    edit->setObjectName(objectName);
    edit->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    edit->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    edit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    edit->calendarWidget()->setGridVisible(true);
    edit->setDate(lv::ui::toQDate(value));
    edit->setMinimumWidth(130);
    return edit;
}

}  // namespace lv::core
