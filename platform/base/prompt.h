#pragma once
// Prompt: the way logic asks the user something, shows a message, beeps or reports progress.
// Logic units know only this interface; the windows implement it with message boxes and the
// progress window, and tests answer with a ScriptedPrompt so that whole flows run without a
// screen.

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv {

enum class PromptIcon { None, Information, Warning, Error, Question };

// One button of a message box. The values are bits so that a set of them fits PromptButtons.
enum class PromptButton : std::uint16_t {
    None = 0,  // the box was closed without any of its buttons
    Ok = 1 << 0,
    Cancel = 1 << 1,
    Yes = 1 << 2,
    No = 1 << 3,
    Abort = 1 << 4,
    Retry = 1 << 5,
    Ignore = 1 << 6,
    All = 1 << 7,
};

// The buttons of a box, shown in this fixed order.
inline constexpr PromptButton kPromptButtonOrder[] = {
    PromptButton::Yes,   PromptButton::No,    PromptButton::Ok,     PromptButton::Cancel,
    PromptButton::Abort, PromptButton::Retry, PromptButton::Ignore, PromptButton::All,
};

// A set of buttons: `PromptButton::Yes | PromptButton::No`.
class PromptButtons {
  public:
    constexpr PromptButtons() = default;
    constexpr PromptButtons(PromptButton b) : bits_(static_cast<std::uint16_t>(b)) {}
    constexpr bool has(PromptButton b) const {
        return b != PromptButton::None && (bits_ & static_cast<std::uint16_t>(b)) != 0;
    }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr int count() const {
        int n = 0;
        for (auto b : kPromptButtonOrder) n += has(b) ? 1 : 0;
        return n;
    }
    std::vector<PromptButton> list() const;
    constexpr std::uint16_t bits() const { return bits_; }
    constexpr PromptButtons operator|(PromptButtons o) const {
        PromptButtons r;
        r.bits_ = static_cast<std::uint16_t>(bits_ | o.bits_);
        return r;
    }
    constexpr bool operator==(const PromptButtons&) const = default;

  private:
    std::uint16_t bits_ = 0;
};

constexpr PromptButtons operator|(PromptButton a, PromptButton b) {
    return PromptButtons(a) | PromptButtons(b);
}

// The Russian caption of a button ("OK", "Отмена", "Да", ...).
std::string promptButtonText(PromptButton b);
// An English name for logs and test failures ("Ok", "Cancel", ...).
std::string promptButtonName(PromptButton b);
std::string promptIconName(PromptIcon icon);

struct PromptMessage {
    PromptIcon icon = PromptIcon::None;
    std::string caption;
    std::string text;
    PromptButtons buttons = PromptButton::Ok;
    // The button that Enter presses; None means the first button of the box.
    PromptButton defaultButton = PromptButton::None;

    bool operator==(const PromptMessage&) const = default;
};

class Prompt {
  public:
    virtual ~Prompt() = default;

    // Shows a message box and returns the button pressed (None when the box was closed
    // without one and has no Cancel button; closing it otherwise counts as Cancel).
    virtual PromptButton message(const PromptMessage& m) = 0;
    virtual void beep() = 0;

    // The progress window: one at a time. begin shows it, end hides it; percent is 0..100.
    virtual void progressBegin(const std::string& caption, const std::string& label) = 0;
    virtual void progressPercent(int percent) = 0;
    virtual void progressLabel(const std::string& label) = 0;
    virtual void progressEnd() = 0;

    // Runs long work (a backup, a restore, a day change) so that the windows stay alive while it
    // goes: a window prompt runs it on a thread of its own, keeps its own thread painting, and
    // shows the progress, messages and beeps the work asks for through this same Prompt. The work
    // must leave alone whatever the windows use meanwhile (the tables the open windows show); the
    // windows take no input but that of the progress window and the boxes the work shows. What
    // the work throws comes out of here. This base runs it in place, on the caller's thread.
    virtual void runLong(const std::function<void()>& work);

    // Short forms of message().
    void info(const std::string& caption, const std::string& text);
    void warning(const std::string& caption, const std::string& text);
    void error(const std::string& caption, const std::string& text);
    PromptButton ask(PromptIcon icon, const std::string& caption, const std::string& text,
                     PromptButtons buttons, PromptButton defaultButton = PromptButton::None);
};

// Ends the progress window when the scope is left, also by an exception.
class ProgressScope {
  public:
    ProgressScope(Prompt& prompt, const std::string& caption, const std::string& label);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void percent(int p) { prompt_.progressPercent(p); }
    void label(const std::string& text) { prompt_.progressLabel(text); }

  private:
    Prompt& prompt_;
};

// Raised by ScriptedPrompt when the code under test does what the script did not expect.
// Deliberately not an lv::Error, so that handlers of user-facing errors do not swallow it.
class PromptScriptError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// A Prompt for tests. Questions (boxes with any button other than a lone OK) take their answer
// from a queue; a question with no answer queued, an answer the box does not offer, or a text
// that does not match the expectation throws PromptScriptError and is recorded in failures().
// Boxes with only OK are answered OK without touching the queue. Everything shown is recorded
// in order in events() as readable lines:
//   "message Warning \"Внимание\" [Yes No*] Текст" (the default button starred; line breaks
//   of the text kept), "answer Yes", "beep", "progress begin \"Caption\" Label",
//   "progress 40", "progress label Label", "progress end".
class ScriptedPrompt : public Prompt {
  public:
    // Queues the answer to the next question. When textFragment is given, the question's caption
    // or text must contain it.
    ScriptedPrompt& answer(PromptButton button, std::string textFragment = {});

    PromptButton message(const PromptMessage& m) override;
    void beep() override;
    void progressBegin(const std::string& caption, const std::string& label) override;
    void progressPercent(int percent) override;
    void progressLabel(const std::string& label) override;
    void progressEnd() override;

    const std::vector<PromptMessage>& messages() const { return messages_; }
    const std::vector<std::string>& events() const { return events_; }
    const std::vector<std::string>& failures() const { return failures_; }
    int beeps() const { return beeps_; }
    bool progressActive() const { return progressActive_; }
    int progressValue() const { return percent_; }

    // Everything a finished test should not leave behind: recorded failures, unused answers
    // and an open progress window, one line each; empty when the script was followed.
    std::string problems() const;

  private:
    struct Answer {
        PromptButton button;
        std::string textFragment;
    };
    [[noreturn]] void fail(const std::string& what);

    std::deque<Answer> answers_;
    std::vector<PromptMessage> messages_;
    std::vector<std::string> events_;
    std::vector<std::string> failures_;
    int beeps_ = 0;
    bool progressActive_ = false;
    int percent_ = 0;
};

}  // namespace lv
