#pragma once
// The parts of the small dialogs that ask for a period or a year: they set their buttons, their
// rows and their margins alike, so that they look alike.

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace lv::ui {

// The OK and Cancel pair: OK the default button, both at least 88 pixels wide.
void setOkCancel(QPushButton* ok, const char* okName, QPushButton* cancel, const char* cancelName);
// The row of the dialog's buttons, at its right.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
// A period's row: "с" `from`, a gap, "по" `to` (the labels given, so a dialog can name and hide
// them). Nothing after the last field: a row that leans left adds its stretch.
QHBoxLayout* periodRow(QWidget* fromLabel, QWidget* from, QWidget* toLabel, QWidget* to);
// The dialog's body: the rows stacked `spacing` apart inside its margins, the dialog as large as
// they need and no larger.
QVBoxLayout* fixedDialogLayout(QWidget* dialog, int spacing);

}  // namespace lv::ui
