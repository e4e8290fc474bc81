/*
 * Holds the non-virtual parts of the Prompt interface and the ScriptedPrompt used by tests. Button
 * sets turn into ordered lists and into names. The short forms all funnel into message(), and
 * ProgressScope pairs progressBegin with progressEnd. ScriptedPrompt appends a readable line to
 * events_ for every call before it checks the call against the queued answers and the progress
 * state. A broken expectation is both recorded and thrown, so problems() can still report it after
 * a test catches the exception.
 */
#include "platform/base/prompt.h"

namespace lv {

// Walks kPromptButtonOrder, not bit order, so Ok|Yes lists as [Yes, Ok].
std::vector<PromptButton> PromptButtons::list() const {
    std::vector<PromptButton> out;
    for (auto b : kPromptButtonOrder) {
        if (has(b)) out.push_back(b);
    }
    return out;
}

// None and any unlisted value give an empty caption.
std::string promptButtonText(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return "OK";
        case PromptButton::Cancel:
            return "Отмена";
        case PromptButton::Yes:
            return "Да";
        case PromptButton::No:
            return "Нет";
        case PromptButton::Abort:
            return "Прервать";
        case PromptButton::Retry:
            return "Повторить";
        case PromptButton::Ignore:
            return "Пропустить";
        case PromptButton::All:
            return "Все";
        case PromptButton::None:
            break;
    }
    return {};
}

std::string promptButtonName(PromptButton b) {
    switch (b) {
        case PromptButton::Ok:
            return "Ok";
        case PromptButton::Cancel:
            return "Cancel";
        case PromptButton::Yes:
            return "Yes";
        case PromptButton::No:
            return "No";
        case PromptButton::Abort:
            return "Abort";
        case PromptButton::Retry:
            return "Retry";
        case PromptButton::Ignore:
            return "Ignore";
        case PromptButton::All:
            return "All";
        case PromptButton::None:
            break;
    }
    // None and values outside the switch both come out as "None".
    return "None";
}

std::string promptIconName(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return "Information";
        case PromptIcon::Warning:
            return "Warning";
        case PromptIcon::Error:
            return "Error";
        case PromptIcon::Question:
            return "Question";
        case PromptIcon::None:
            break;
    }
    return "None";
}

void Prompt::info(const std::string& caption, const std::string& text) {
    // Ok is both the only button and the default, so a ScriptedPrompt answers these boxes without
    // using its queue.
    message({PromptIcon::Information, caption, text, PromptButton::Ok, PromptButton::Ok});
}

void Prompt::warning(const std::string& caption, const std::string& text) {
    message({PromptIcon::Warning, caption, text, PromptButton::Ok, PromptButton::Ok});
}

void Prompt::error(const std::string& caption, const std::string& text) {
    message({PromptIcon::Error, caption, text, PromptButton::Ok, PromptButton::Ok});
}

PromptButton Prompt::ask(PromptIcon icon, const std::string& caption, const std::string& text,
                         PromptButtons buttons, PromptButton defaultButton) {
    // A defaultButton of None is passed on unchanged; describe() and the windows take it as the
    // first listed button.
    return message({icon, caption, text, buttons, defaultButton});
}

void Prompt::runLong(const std::function<void()>& work) {
    // No threading here: the work runs on the caller's thread, and any exception simply
    // propagates.
    work();
}

ProgressScope::ProgressScope(Prompt& prompt, const std::string& caption, const std::string& label)
    : prompt_(prompt) {
    // If progressBegin throws, the constructor fails and the destructor never runs, so no
    // unmatched progressEnd follows.
    prompt_.progressBegin(caption, label);
}

ProgressScope::~ProgressScope() {
    prompt_.progressEnd();
}

// ScriptedPrompt

namespace {

// Builds the line events() records. With no default given, the first listed button is starred, so
// Yes|No gives "[Yes* No]". A default that is not on the box stars nothing. The text is appended
// as is, line breaks included.
std::string describe(const PromptMessage& m) {
    std::string s = "message " + promptIconName(m.icon) + " \"" + m.caption + "\" [";
    const auto buttons = m.buttons.list();
    const PromptButton def = m.defaultButton != PromptButton::None || buttons.empty()
                                 ? m.defaultButton
                                 : buttons.front();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0) s += ' ';
        s += promptButtonName(buttons[i]);
        if (buttons[i] == def) s += '*';
    }
    s += "] " + m.text;
    return s;
}

bool isQuestion(const PromptMessage& m) {
    // Any set other than exactly a lone Ok counts, so Ok|Cancel is a question. An empty set also
    // counts, but message() rejects that first.
    return !(m.buttons == PromptButtons(PromptButton::Ok));
}

}  // namespace

// Returns *this so that answers can be chained in the order the questions will come.
ScriptedPrompt& ScriptedPrompt::answer(PromptButton button, std::string textFragment) {
    answers_.push_back({button, std::move(textFragment)});
    return *this;
}

void ScriptedPrompt::fail(const std::string& what) {
    // Recorded before the throw, so the failure survives even if the code under test catches
    // PromptScriptError.
    failures_.push_back(what);
    throw PromptScriptError("ScriptedPrompt: " + what);
}

PromptButton ScriptedPrompt::message(const PromptMessage& m) {
    // The message and its event are recorded before any check, so a box that fails still appears
    // in messages() and events().
    messages_.push_back(m);
    events_.push_back(describe(m));
    if (m.buttons.empty()) fail("a message box without buttons: " + describe(m));
    if (m.defaultButton != PromptButton::None && !m.buttons.has(m.defaultButton)) {
        fail("the default button " + promptButtonName(m.defaultButton) +
             " is not on the box: " + describe(m));
    }
    if (!isQuestion(m)) {
        events_.push_back("answer Ok");
        return PromptButton::Ok;
    }
    if (answers_.empty()) fail("an unexpected question: " + describe(m));
    // The answer leaves the queue before it is checked, so a mismatched answer counts as a
    // failure, not as unused.
    const Answer a = answers_.front();
    answers_.pop_front();
    // An empty fragment matches any question; otherwise the caption or the text must contain it.
    if (!a.textFragment.empty() && m.caption.find(a.textFragment) == std::string::npos &&
        m.text.find(a.textFragment) == std::string::npos) {
        fail("the question does not contain \"" + a.textFragment + "\": " + describe(m));
    }
    if (!m.buttons.has(a.button)) {
        fail("the scripted answer " + promptButtonName(a.button) +
             " is not a button of: " + describe(m));
    }
    events_.push_back("answer " + promptButtonName(a.button));
    return a.button;
}

void ScriptedPrompt::beep() {
    ++beeps_;
    events_.push_back("beep");
}

void ScriptedPrompt::progressBegin(const std::string& caption, const std::string& label) {
    // The event is logged first, so a second begin appears in events() before the failure. A valid
    // begin resets the value to 0.
    events_.push_back("progress begin \"" + caption + "\" " + label);
    if (progressActive_) fail("the progress window was begun twice");
    progressActive_ = true;
    percent_ = 0;
}

void ScriptedPrompt::progressPercent(int percent) {
    events_.push_back("progress " + std::to_string(percent));
    if (!progressActive_) fail("progress percent without a progress window");
    // The range 0..100 includes both ends; an out-of-range value is never stored because fail()
    // throws.
    if (percent < 0 || percent > 100) fail("progress percent out of 0..100");
    percent_ = percent;
}

void ScriptedPrompt::progressLabel(const std::string& label) {
    events_.push_back("progress label " + label);
    if (!progressActive_) fail("progress label without a progress window");
}

void ScriptedPrompt::progressEnd() {
    events_.push_back("progress end");
    // An end without a window open means the caller ends twice or never began.
    if (!progressActive_) fail("progress end without a progress window");
    progressActive_ = false;
}

// Failures come first, then each answer still queued, then an open progress window, each on its
// own line ending in a newline.
std::string ScriptedPrompt::problems() const {
    std::string out;
    for (const auto& f : failures_) out += f + "\n";
    for (const auto& a : answers_) {
        out += "unused answer " + promptButtonName(a.button);
        if (!a.textFragment.empty()) out += " for \"" + a.textFragment + "\"";
        out += "\n";
    }
    if (progressActive_) out += "the progress window was left open\n";
    return out;
}

}  // namespace lv
