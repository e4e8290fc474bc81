#pragma once
// The rules of the letters editor ("Текстовые документы в банк"), free of any window: the list of
// the mailbox's letters in Doc/, the letter shown (its state deciding whether its text may be
// edited), the save question before every move, a new letter, view and delete. The window binds
// its grid, text field and buttons to this object and asks it after every action what to show.
//
// Invariants:
//   - a letter is written only when its state was Editable when shown, or when it is new; a
//     letter shown read-only (protected, busy) is never written;
//   - a new letter's file is created exclusively at the first save, under a number no existing
//     letter uses: it never replaces a letter waiting in Doc/, and answering "Нет" for it deletes
//     nothing, as the editor created no file;
//   - a save that fails keeps the text in the editor, still modified, and the move that asked
//     for the save does not happen (the text is not lost with the move).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "rubdocs/letters/letter_files.h"

namespace lv::rubdocs {

inline constexpr const char* kLettersCaption = "Текстовые документы в банк";
inline constexpr const char* kLetterMissingText = "Для создания файла нажмите кнопку [+]";
inline constexpr const char* kLetterProtectedText =
    "Атрибуты файла не позволяют осуществить его редактирование";
inline constexpr const char* kLetterBusyText = "Файл занят другим приложением";
inline constexpr const char* kSaveNewLetterQuestion = "Сохранить новый файл на диске?";
inline constexpr const char* kSaveChangedLetterQuestion =
    "Файл был изменен. Сохранить изменения в файле?";
inline constexpr const char* kSaveLetterCaption = "Сообщение";
inline constexpr const char* kDeleteLetterQuestion = "Удалить файл ?";
inline constexpr const char* kDeleteLetterCaption = "Внимание";
inline constexpr const char* kDeleteLetterFailed = "Документ не может быть удален !";
inline constexpr const char* kDeleteLetterFailedCaption = "Удаление документа";
inline constexpr const char* kLetterSaveFailedCaption = "Ошибка записи письма";
// A letter goes to the bank in the Windows code page: a character it lacks would arrive as "?".
inline constexpr const char* kLetterCharsText =
    "В тексте письма есть символы, которые нельзя передать в банк (замените их): ";
inline constexpr const char* kNoFreeLetterNumber =
    "Все номера писем от 0001 до 9999 заняты файлами в папке Doc";

struct LetterPlaces {
    std::filesystem::path docDir;   // the letters
    std::filesystem::path mainIni;  // [Config] CountLetter
    std::string kodb;               // the mailbox code, trimmed
};

// One row of the list.
struct LetterRow {
    std::string fileName;  // the name within Doc/
    DateTime modified;     // the file's date and time; a new letter: the working date
};

// How the text field shows the current letter.
enum class LetterColour { Black, Red, Green, Yellow };

struct LetterView {
    std::string text;
    LetterColour colour = LetterColour::Black;
    bool readOnly = true;
};

class LetterEditor {
  public:
    LetterEditor(LetterPlaces places, Prompt& prompt);

    // RefreshBtnClick ("Записать"): offers to save pending changes, then re-reads the list and
    // shows its first row. False when a failed save kept the editor where it was.
    bool refresh();
    // Moves to the row (from 0): offers to save first; false when a failed save kept the row.
    bool select(int row);
    // The text field changed (typing): the text is kept and marked modified when it may be
    // edited; a read-only text is never taken.
    void textEdited(const std::string& text);
    // InsBtnClick: a new letter under the next free number, CountLetter written at once. False
    // when nothing was created (a failed save, or every number taken).
    bool create(Date workDate);
    // ViewBtnClick: the current file's text, read-only.
    void view();
    // DelBtnClick: asks, deletes, shows the next row.
    void remove();
    // FormCloseQuery: the save question; false when a failed save keeps the window open.
    bool closeQuery();

    Prompt& prompt() { return prompt_; }
    const std::vector<LetterRow>& rows() const { return rows_; }
    int current() const { return current_; }
    const LetterView& shown() const { return view_; }
    bool modified() const { return modified_; }
    bool isNew() const { return new_; }
    // The full path of the current letter; empty without one.
    const std::filesystem::path& currentPath() const { return path_; }
    // The state the current letter was shown in.
    LetterState currentState() const { return state_; }

    bool insEnabled() const { return insEnabled_; }
    bool viewEnabled() const { return viewEnabled_; }
    bool delEnabled() const { return delEnabled_ && current_ >= 0; }
    bool printEnabled() const { return printEnabled_ && current_ >= 0; }

  private:
    // The save question; false when the save failed (nothing else changed then).
    bool offerSave();
    bool save();
    void readList();
    void showCurrent();
    int rowOf(const std::string& fileName) const;

    LetterPlaces places_;
    Prompt& prompt_;
    std::vector<LetterRow> rows_;
    int current_ = -1;
    std::filesystem::path path_;
    LetterState state_ = LetterState::Missing;
    LetterView view_;
    bool new_ = false;
    bool modified_ = false;
    bool loaded_ = false;
    bool insEnabled_ = false;
    bool viewEnabled_ = false;
    bool delEnabled_ = true;
    bool printEnabled_ = true;
};

}  // namespace lv::rubdocs
