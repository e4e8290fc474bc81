#include "core/forms/main_speed_bar.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/dialog_frame.h"
#include "platform/ui/sign_icon.h"

namespace lv::core {

TMainSpeedBar::TMainSpeedBar(QWidget* parent) : QWidget(parent), bar_(new QToolBar) {
    setObjectName(QStringLiteral("SpeedBar1"));
    bar_->setObjectName(QStringLiteral("SpeedBar1Tools"));
    bar_->setMovable(false);
    bar_->setFloatable(false);
    bar_->setIconSize(QSize(kButtonSize - 5, kButtonSize - 5));
    bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar_->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
}

TMainSpeedBar::~TMainSpeedBar() = default;

void TMainSpeedBar::addSection(const QString& caption) {
    sections_.push_back({caption, {}});
}

void TMainSpeedBar::addItem(const std::string& name, const QString& caption, const QIcon& icon,
                            bool shownByDefault, std::function<void()> trigger, QMenu* dropDown) {
    if (sections_.empty()) addSection(QString());
    Item item;
    item.name = name;
    item.caption = caption;
    item.icon = icon;
    item.shown = shownByDefault;
    item.trigger = std::move(trigger);
    item.dropDown = dropDown;
    sections_.back().items.push_back(std::move(item));
    rebuild();
}

void TMainSpeedBar::setItemKey(const std::string& name, const QKeySequence& key) {
    if (Item* i = find(name)) {
        i->key = key;
        rebuild();
    }
}

TMainSpeedBar::Item* TMainSpeedBar::find(const std::string& name) {
    for (Section& s : sections_) {
        for (Item& i : s.items) {
            if (i.name == name) return &i;
        }
    }
    return nullptr;
}

const TMainSpeedBar::Item* TMainSpeedBar::find(const std::string& name) const {
    return const_cast<TMainSpeedBar*>(this)->find(name);
}

bool TMainSpeedBar::itemAvailable(const std::string& name) const {
    const Item* i = find(name);
    return i != nullptr && i->available;
}

void TMainSpeedBar::setItemAvailable(const std::string& name, bool on) {
    Item* i = find(name);
    if (i == nullptr || i->available == on) return;
    i->available = on;
    rebuild();
}

void TMainSpeedBar::setItemShown(const std::string& name, bool on) {
    Item* i = find(name);
    if (i == nullptr || i->shown == on) return;
    i->shown = on;
    rebuild();
    emit layoutChanged();
}

bool TMainSpeedBar::itemOnBar(const std::string& name) const {
    const Item* i = find(name);
    return i != nullptr && i->available && i->shown;
}

QAction* TMainSpeedBar::itemAction(const std::string& name) const {
    const Item* i = find(name);
    return i != nullptr ? i->action : nullptr;
}

QString TMainSpeedBar::layoutText() const {
    QStringList names;
    for (const Section& s : sections_) {
        for (const Item& i : s.items) {
            if (i.shown) names << QString::fromStdString(i.name);
        }
    }
    // A bar with nothing chosen is kept as a lone comma, so that it differs from "no layout".
    return names.isEmpty() ? QStringLiteral(",") : names.join(QLatin1Char(','));
}

void TMainSpeedBar::applyLayoutText(const QString& text) {
    if (text.trimmed().isEmpty()) return;
    const QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (Section& s : sections_) {
        for (Item& i : s.items) {
            i.shown = names.contains(QString::fromStdString(i.name).trimmed());
        }
    }
    rebuild();
}

void TMainSpeedBar::rebuild() {
    bar_->clear();
    bool any = false;
    for (Section& s : sections_) {
        bool sectionStarted = false;
        for (Item& i : s.items) {
            i.action = nullptr;
            if (!i.available || !i.shown) continue;
            if (any && !sectionStarted) bar_->addSeparator();
            sectionStarted = true;
            any = true;
            auto* action = new QAction(i.icon, i.caption, bar_);
            action->setObjectName(QString::fromStdString(i.name));
            if (i.key.isEmpty()) {
                action->setToolTip(i.caption);
            } else {
                action->setShortcut(i.key);
                action->setShortcutContext(Qt::WindowShortcut);
                action->setToolTip(i.caption + QStringLiteral(" (") +
                                   i.key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
            }
            if (i.dropDown != nullptr) {
                action->setMenu(i.dropDown);
            } else if (i.trigger) {
                connect(action, &QAction::triggered, this, [trigger = i.trigger] { trigger(); });
            }
            bar_->addAction(action);
            if (auto* button = qobject_cast<QToolButton*>(bar_->widgetForAction(action))) {
                button->setAutoRaise(true);
                button->setFixedSize(kButtonSize + (i.dropDown ? 12 : 0), kButtonSize);
                if (i.dropDown != nullptr) button->setPopupMode(QToolButton::InstantPopup);
            }
            i.action = action;
        }
    }
}

void TMainSpeedBar::customize(QWidget* parent) {
    QDialog dlg(parent, lv::ui::dialogFlags());
    dlg.setObjectName(QStringLiteral("SpeedBarSetup"));
    dlg.setWindowTitle(QStringLiteral("Настройка панели инструментов"));
    auto* tree = new QTreeWidget(&dlg);
    tree->setObjectName(QStringLiteral("SectionsTree"));
    tree->setHeaderLabel(QStringLiteral("Кнопки панели инструментов"));
    tree->setIconSize(QSize(24, 24));
    for (const Section& s : sections_) {
        auto* top = new QTreeWidgetItem(tree, {s.caption});
        for (const Item& i : s.items) {
            if (!i.available) continue;
            auto* child = new QTreeWidgetItem(top, {i.caption});
            child->setIcon(0, i.icon);
            child->setData(0, Qt::UserRole, QString::fromStdString(i.name));
            child->setCheckState(0, i.shown ? Qt::Checked : Qt::Unchecked);
        }
    }
    tree->expandAll();
    auto* hint = new QLabel(QStringLiteral("Отметьте кнопки, которые показывать на панели."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(hint);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    dlg.resize(380, 460);
    if (dlg.exec() != QDialog::Accepted) return;

    bool changed = false;
    for (int s = 0; s < tree->topLevelItemCount(); ++s) {
        QTreeWidgetItem* top = tree->topLevelItem(s);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            Item* i = find(child->data(0, Qt::UserRole).toString().toStdString());
            const bool on = child->checkState(0) == Qt::Checked;
            if (i != nullptr && i->shown != on) {
                i->shown = on;
                changed = true;
            }
        }
    }
    if (changed) {
        rebuild();
        emit layoutChanged();
    }
}

QIcon speedIcon(const QString& sign, const QColor& colour) {
    return ui::signIcon(sign, colour);
}

}  // namespace lv::core
