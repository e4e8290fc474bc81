#pragma once
// The keyboard manners of the input forms: the focused edit is painted yellow and the others in
// the window colour; Enter moves the focus along a fixed chain (skipping what is hidden or
// disabled); a field may refuse to be left (a beep, the focus stays), except towards the form's
// cancel button; and edits may take only some characters, dropping others with a beep.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "platform/base/prompt.h"

class QWidget;
class QLineEdit;

namespace lv::rubdocs {

class InputKeys : public QObject {
    Q_OBJECT
  public:
    InputKeys(Prompt& prompt, QObject* parent);

    // The Enter chain, in order. A widget's own step may be replaced with `next`.
    void setChain(std::vector<QWidget*> chain);
    void setNext(QWidget* from, std::function<QWidget*()> next);
    // Run on Enter in `w` before the focus moves (and on leaving it); false keeps the focus.
    void setLeaveCheck(QWidget* w, std::function<bool()> check);
    // An arrow key (Qt::Key_Up, Qt::Key_Down) on `from` moves the focus to `to`.
    void setArrow(QWidget* from, int key, QWidget* to);
    // Leaving towards this widget is never refused (the cancel button).
    void setEscapeWidget(QWidget* w) { escape_ = w; }
    // Characters of code 32 and above that `takes` refuses are dropped with a beep; `convert`
    // may replace a character first (a comma that becomes a point).
    void setCharFilter(QLineEdit* edit, std::function<bool(QChar)> takes,
                       std::function<QChar(QChar)> convert = {});
    static bool digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    // The next member of the chain after `w` that can take the focus.
    QWidget* nextAfter(QWidget* w) const;
    // Moves the focus on from `w` as Enter does (checks first); false when refused.
    bool advance(QWidget* w);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(QWidget* w);
    void paint(QWidget* w, bool focused);

    Prompt& prompt_;
    std::vector<QWidget*> chain_;
    std::map<QWidget*, std::function<QWidget*()>> next_;
    std::map<QWidget*, std::function<bool()>> checks_;
    std::map<std::pair<QWidget*, int>, QWidget*> arrows_;
    struct Filter {
        std::function<bool(QChar)> takes;
        std::function<QChar(QChar)> convert;
    };
    std::map<QWidget*, Filter> filters_;
    QPointer<QWidget> escape_;
    bool refocusing_ = false;
};

}  // namespace lv::rubdocs
