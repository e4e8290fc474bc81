#include "platform/ui/small_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace lv::ui {

void setOkCancel(QPushButton* ok, const char* okName, QPushButton* cancel, const char* cancelName) {
    ok->setObjectName(QString::fromLatin1(okName));
    ok->setDefault(true);
    cancel->setObjectName(QString::fromLatin1(cancelName));
    for (QPushButton* b : {ok, cancel}) b->setMinimumWidth(88);
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

QHBoxLayout* periodRow(QWidget* fromLabel, QWidget* from, QWidget* toLabel, QWidget* to) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(fromLabel);
    row->addWidget(from);
    row->addSpacing(8);
    row->addWidget(toLabel);
    row->addWidget(to);
    return row;
}

QVBoxLayout* fixedDialogLayout(QWidget* dialog, int spacing) {
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(spacing);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return layout;
}

}  // namespace lv::ui
