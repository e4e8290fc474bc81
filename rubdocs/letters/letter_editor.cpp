/*
 * Keeps the list of letter rows, the current index and the shown view in step. readList rebuilds
 * the rows from letterFiles, and showCurrent derives the path, state, view and View button from
 * the current row. refresh, select, create and closeQuery first pass through offerSave, which may
 * call save and then re-reads the list and finds the current row again by file name. create
 * reserves a number in the settings file and appends an unsaved row; only save makes the file,
 * under a fresh number when the name was taken meanwhile. Errors thrown as Error in save, create
 * and view are shown through the prompt.
 */
#include "rubdocs/letters/letter_editor.h"

#include <algorithm>

#include "core/settings/settings.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;

LetterEditor::LetterEditor(LetterPlaces places, Prompt& prompt)
    : places_(std::move(places)), prompt_(prompt) {}

// Rows keep the order letterFiles returns, each dated by its file's modification time.
void LetterEditor::readList() {
    rows_.clear();
    for (const fs::path& file : letterFiles(places_.docDir, places_.kodb))
        rows_.push_back({file.filename().string(), letterModified(file)});
}

// Exact name match; -1 when the name is not in the list.
int LetterEditor::rowOf(const std::string& fileName) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].fileName == fileName) return static_cast<int>(i);
    return -1;
}

bool LetterEditor::refresh() {
    if (!offerSave()) return false;
    readList();
    // Set only here, so offerSave asks nothing before the first refresh; the first row is shown,
    // or none (-1) when Doc/ is empty.
    loaded_ = true;
    current_ = rows_.empty() ? -1 : 0;
    showCurrent();
    insEnabled_ = true;
    return true;
}

bool LetterEditor::select(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    // The name is copied before offerSave, which re-reads the list and may shift rows. If the file
    // is gone, the same index is clamped: rows A,B,C with C removed gives select(2) → min(2, 1) =
    // 1; an empty list gives -1.
    const std::string name = rows_[static_cast<std::size_t>(row)].fileName;
    if (!offerSave()) return false;
    current_ = rowOf(name);
    if (current_ < 0) current_ = std::min(row, static_cast<int>(rows_.size()) - 1);
    showCurrent();
    return true;
}

void LetterEditor::showCurrent() {
    // Every show starts unmodified with View off; with no row the path is empty and the view stays
    // empty and read-only.
    view_ = {};
    modified_ = false;
    viewEnabled_ = false;
    if (current_ < 0) {
        path_.clear();
        state_ = LetterState::Missing;
        return;
    }
    path_ = places_.docDir / rows_[static_cast<std::size_t>(current_)].fileName;
    state_ = letterState(path_);
    switch (state_) {
        case LetterState::Missing:
            // A missing file has nothing to read, so View stays off.
            view_ = {kLetterMissingText, LetterColour::Red, true};
            return;
        case LetterState::Protected:
            view_ = {kLetterProtectedText, LetterColour::Green, true};
            viewEnabled_ = true;
            return;
        case LetterState::Busy:
            break;
        case LetterState::Editable:
            // A read that fails here falls through to the yellow busy text, the same as a file
            // found busy.
            try {
                view_ = {letterText(readFile(path_)), LetterColour::Black, false};
                return;
            } catch (const Error&) {
                // Unreadable now: shown as a file in use.
                state_ = LetterState::Busy;
            }
            break;
    }
    view_ = {kLetterBusyText, LetterColour::Yellow, true};
    viewEnabled_ = true;
}

void LetterEditor::textEdited(const std::string& text) {
    // Read-only text or no current row is ignored, and the same text again does not mark a change,
    // so an echo of the shown text raises no save question.
    if (view_.readOnly || current_ < 0) return;
    if (text == view_.text) return;
    view_.text = text;
    modified_ = true;
}

bool LetterEditor::save() {
    try {
        // Checked before anything is written, and the message names the characters that
        // Windows-1251 lacks.
        if (const std::string bad = charsOutsideText(view_.text, CodePage::Cp1251); !bad.empty())
            throw Error(kLetterCharsText + bad);
        if (new_) {
            // Created exclusively: a file that appeared under this name since the number was
            // chosen (another program, another editor) is left alone and the next free number
            // taken.
            for (int attempts = 0; !createLetterFile(path_, view_.text); ++attempts) {
                core::ConfigFile ini(places_.mainIni);
                const auto number = freeLetterNumber(places_.docDir, places_.kodb,
                                                     ini.integer(core::cfg::CountLetter));
                if (!number || attempts >= 3) throw Error(kNoFreeLetterNumber);
                ini.setInteger(core::cfg::CountLetter, *number);
                ini.save();
                const std::string name = letterFileName(places_.kodb, *number);
                path_ = places_.docDir / name;
                // Keeps the row's name in step, so offerSave reselects the saved letter by its new
                // name.
                if (current_ >= 0) rows_[static_cast<std::size_t>(current_)].fileName = name;
            }
            return true;
        }
        // The state is checked again now, since it may have changed after the letter was shown.
        const LetterState now = letterState(path_);
        if (now == LetterState::Protected) throw Error(kLetterProtectedText);
        if (now == LetterState::Busy) throw Error(kLetterBusyText);
        rewriteLetterFile(path_, view_.text);
        return true;
    } catch (const Error& e) {
        prompt_.error(kLetterSaveFailedCaption, e.what());
        // view_ and modified_ stay as they were, so the caller does not move and the text is kept.
        return false;
    }
}

bool LetterEditor::offerSave() {
    if (!loaded_) return true;
    const bool editable = state_ == LetterState::Editable && !view_.readOnly;
    // A new letter is always asked about, even when empty; an existing one only when editable and
    // changed.
    if (!new_ && !(editable && modified_)) return true;
    const PromptButton answer =
        prompt_.ask(PromptIcon::Question, kSaveLetterCaption,
                    new_ ? kSaveNewLetterQuestion : kSaveChangedLetterQuestion,
                    PromptButton::Yes | PromptButton::No);
    // An empty text is saved as one blank line (letterBytes).
    if (answer == PromptButton::Yes && !save()) return false;
    // "Нет" for a new letter leaves Doc/ as it was: its file is only made by the save.
    const std::string name =
        current_ >= 0 ? rows_[static_cast<std::size_t>(current_)].fileName : std::string();
    new_ = false;
    // Turns back on the buttons that create switched off.
    insEnabled_ = delEnabled_ = printEnabled_ = true;
    modified_ = false;
    readList();
    current_ = rowOf(name);
    if (current_ < 0 && !rows_.empty()) current_ = 0;
    return true;
}

bool LetterEditor::create(Date workDate) {
    // Buttons go off before the question. restore turns View back on only for a protected or busy
    // letter, whose message View can replace.
    insEnabled_ = viewEnabled_ = delEnabled_ = printEnabled_ = false;
    const auto restore = [this] {
        insEnabled_ = delEnabled_ = printEnabled_ = true;
        viewEnabled_ = state_ == LetterState::Protected || state_ == LetterState::Busy;
    };
    if (!offerSave()) {
        restore();
        return false;
    }
    int number = 0;
    try {
        core::ConfigFile ini(places_.mainIni);
        const auto freeNumber =
            freeLetterNumber(places_.docDir, places_.kodb, ini.integer(core::cfg::CountLetter));
        if (!freeNumber) throw Error(kNoFreeLetterNumber);
        number = *freeNumber;
        // Written at once: a letter that is then not saved still uses up its number.
        ini.setInteger(core::cfg::CountLetter, number);
        ini.save();
    } catch (const Error& e) {
        prompt_.error(kLettersCaption, e.what());
        // offerSave already re-read the list and moved current_ without refreshing the view, so it
        // is shown again here.
        showCurrent();
        restore();
        return false;
    }
    new_ = true;
    const std::string name = letterFileName(places_.kodb, number);
    path_ = places_.docDir / name;
    // No file exists yet, so the row takes the working date; the state is Missing with an empty
    // editable view.
    rows_.push_back({name, DateTime(workDate)});
    current_ = static_cast<int>(rows_.size()) - 1;
    state_ = LetterState::Missing;
    view_ = {std::string(), LetterColour::Black, false};
    modified_ = false;
    return true;
}

void LetterEditor::view() {
    if (current_ < 0 || new_) return;
    try {
        view_ = {letterText(readFile(path_)), LetterColour::Black, true};
    } catch (const Error& e) {
        prompt_.error(kLettersCaption, e.what());
    }
}

void LetterEditor::remove() {
    if (current_ < 0 || new_) return;
    const PromptButton answer =
        prompt_.ask(PromptIcon::Warning, kDeleteLetterCaption, kDeleteLetterQuestion,
                    PromptButton::Yes | PromptButton::No);
    // Any answer but No goes on to delete.
    if (answer == PromptButton::No) return;
    // A protected or busy letter is not deleted, as the text shown for it says.
    const bool deleted =
        letterState(path_) == LetterState::Editable && fileOps().unlink(path_.c_str()) == 0;
    if (deleted) {
        rows_.erase(rows_.begin() + current_);
        // Rows [A,B] with B deleted: min(1, 0) = 0; deleting the last row gives -1.
        current_ = std::min(current_, static_cast<int>(rows_.size()) - 1);
        showCurrent();
        return;
    }
    prompt_.error(kDeleteLetterFailedCaption, kDeleteLetterFailed);
    const std::string name = rows_[static_cast<std::size_t>(current_)].fileName;
    // The list is read again because the file may have vanished behind the editor's back.
    readList();
    current_ = rowOf(name);
    if (current_ < 0 && !rows_.empty()) current_ = 0;
    showCurrent();
}

bool LetterEditor::closeQuery() {
    // The same question as before any move; false keeps the window open.
    return offerSave();
}

}  // namespace lv::rubdocs
