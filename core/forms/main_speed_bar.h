#pragma once
// The speed bar of the main window: large flat buttons grouped in sections, which the user
// chooses in a customisation window. An item can be removed from its section (it then neither
// shows nor can be chosen) and put back. The layout (which items the user shows) is kept as a
// text of item names.

#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace lv::core {

class TMainSpeedBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kButtonSize = 33;

    explicit TMainSpeedBar(QWidget* parent = nullptr);
    ~TMainSpeedBar() override;

    void addSection(const QString& caption);
    // An item of the last section; `trigger` runs on a click; `dropDown`, when given, drops down
    // from the button instead.
    void addItem(const std::string& name, const QString& caption, const QIcon& icon,
                 bool shownByDefault, std::function<void()> trigger, QMenu* dropDown = nullptr);

    // The key of an item whose command has no menu item: it works while the button is on the
    // bar, and its hint names it.
    void setItemKey(const std::string& name, const QKeySequence& key);

    // In its section (not removed).
    bool itemAvailable(const std::string& name) const;
    void setItemAvailable(const std::string& name, bool on);
    // Chosen by the user (or by default).
    void setItemShown(const std::string& name, bool on);
    // On the bar now: available and shown.
    bool itemOnBar(const std::string& name) const;
    // The button of the item while it is on the bar, else null.
    QAction* itemAction(const std::string& name) const;

    // "Name,Name,..." of the shown items; an empty text keeps the defaults.
    QString layoutText() const;
    void applyLayoutText(const QString& text);

    // The customisation window: the sections with their available items to tick. Modal.
    void customize(QWidget* parent);

  signals:
    void layoutChanged();

  private:
    struct Item {
        std::string name;
        QString caption;
        QIcon icon;
        bool available = true;
        bool shown = false;
        QKeySequence key;
        std::function<void()> trigger;
        QMenu* dropDown = nullptr;
        QAction* action = nullptr;
    };
    struct Section {
        QString caption;
        std::vector<Item> items;
    };
    Item* find(const std::string& name);
    const Item* find(const std::string& name) const;
    void rebuild();

    QToolBar* bar_;
    std::vector<Section> sections_;
};

// A 32 x 32 picture for a speed button: a rounded plate in `colour` with a short sign on it.
QIcon speedIcon(const QString& sign, const QColor& colour);

}  // namespace lv::core
