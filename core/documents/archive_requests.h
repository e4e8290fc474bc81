#pragma once
// The client's requests that the bank send again the documents of a past period (QUERYDOC): the
// rules of the list window, free of widgets. Each row is one request; the next exchange session
// sends every prepared one and marks it sent.
//
// The invariant the rules keep: at most one request waits for sending (STATUS 0), and at most
// one is made per day (DATFOR), also once that day's request has gone, so that the bank is never
// asked twice on one day. A sent request (STATUS 1) is what the bank has received: it is neither
// changed nor deleted. A row whose STATUS is blank is no prepared request either: it is not
// changed, but it may be deleted.
//
// A period whose first day is after its last asks the bank for nothing; it is refused before
// anything is written.

#include <optional>
#include <string>

#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::core {

inline constexpr const char* kArchiveRequestCaption = "Внимание";
inline constexpr const char* kOneRequestPerDayText =
    "В день можно формировать не более одного запроса!";
inline constexpr const char* kPreparedRequestExistsText = "Уже существует подготовленный запрос!";
inline constexpr const char* kSentRequestNotDeletedText = "Этот запрос не может быть удален !";
inline constexpr const char* kSentRequestNotDeletedCaption = "Удаление запроса";
inline constexpr const char* kReversedPeriodText =
    "Дата начала периода позже даты его окончания!\nУкажите период заново.";

// STATUS of a request.
enum class ArchiveRequestStatus { Prepared = 0, Sent = 1 };

// What the request dialog holds: the period and the three things asked for.
struct ArchiveRequestInput {
    Date fromDate;
    Date toDate;
    bool docsToBank = true;    // TOBNKD
    bool docsFromBank = true;  // FROMBNKD
    bool partners = true;      // SPRCLI
};

// The refusal of a period (kReversedPeriodText), or nothing when the first day is not after the
// last. A period without one of its days is left to the bank, as it always was.
std::optional<std::string> ArchiveRequestPeriodError(Date fromDate, Date toDate);

// The dialog's starting values for a new request: both days `today`, everything asked for.
ArchiveRequestInput NewArchiveRequestInput(Date today);

class ArchiveRequests {
  public:
    // `queryDoc` is the open QUERYDOC table; its cursor is the list window's current row.
    ArchiveRequests(data::Dataset& queryDoc, Prompt& prompt);

    // Why no request may be made `today` (kOneRequestPerDayText, else
    // kPreparedRequestExistsText), or nothing. Reads every row and comes back to the current one.
    std::optional<std::string> addRefusal(Date today) const;

    // Adds the request after the dialog's OK: the period checked, then the rules above, each
    // refusal shown (caption "Внимание"); the new row has DATFOR `today`, STATUS 0 and each flag
    // 1 or 0. Returns true when the row was written; an error of the table is shown and gives
    // false, the table as it was.
    bool add(const ArchiveRequestInput& input, Date today);

    // The current row is a prepared request (STATUS 0, not blank).
    bool canEdit() const;
    // The current row as the dialog shows it: a flag is checked when it is 1.
    ArchiveRequestInput current() const;
    // Writes the dialog's values into the current row when it is still a prepared request;
    // false (nothing written) when it is not, when the period is reversed (refusal shown) or
    // when the table fails (error shown).
    bool edit(const ArchiveRequestInput& input);

    // The question asked before deleting the current row: "Удалить запрос  от dd.mm.yyyy".
    std::string deleteQuestion() const;
    // Asks deleteQuestion() (Yes / No) when the list has rows; on Yes deletes the current row
    // unless it was sent, which is refused with kSentRequestNotDeletedText. True when a row was
    // deleted.
    bool deleteCurrent();

  private:
    void write(const ArchiveRequestInput& input);
    bool showPeriodError(const ArchiveRequestInput& input);
    void showError(const std::exception& e);

    data::Dataset& ds_;
    Prompt& prompt_;
};

}  // namespace lv::core
