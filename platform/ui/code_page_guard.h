#pragma once
// Texts typed into a form whose stored form is a single-byte code page (the DOS tables, the
// windows-1251 packets): a character the code page lacks would be stored as a best-fit byte or
// '?', and what the user typed would be lost without a word. The guard watches every text
// widget of a form (line edits other than passwords, plain and rich text edits, editable combo
// boxes): leaving one that holds such characters names them ("В тексте есть символы, которые
// нельзя сохранить (замените их): 密 码") and puts the focus back; the form's save asks
// allFit() first, which says the same of the first such widget and focuses it.
//
// Nothing is said when the form is being closed (the focus went to its cancel button, or the
// form is no longer shown), nor for a read-only or disabled widget.

#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/prompt.h"

class QWidget;

namespace lv::ui {

inline constexpr const char* kCodePageCaption = "Недопустимые символы";

// The message for the characters of `utf8` that `cp` lacks; "" when it keeps them all.
std::string CodePageRefusal(std::string_view utf8, CodePage cp);

class CodePageGuard : public QObject {
  public:
    // Watches the text widgets `form` holds now; widgets added later are not watched.
    CodePageGuard(QWidget* form, CodePage cp, Prompt& prompt);

    // The save's check: true when every watched text fits the code page.
    bool allFit();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The text of a watched widget, as UTF-8; false for one that takes no typing now.
    static bool typedText(const QWidget* w, std::string& text);
    void left(QWidget* w);
    bool refuse(QWidget* w);

    QWidget* form_;
    CodePage cp_;
    Prompt& prompt_;
    std::vector<QPointer<QWidget>> watched_;
    bool speaking_ = false;
};

}  // namespace lv::ui
