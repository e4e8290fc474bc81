#include "core/documents/archive_requests.h"

#include <exception>

#include "platform/base/error.h"

namespace lv::core {

namespace {

bool hasStatus(const data::Dataset& ds, ArchiveRequestStatus s) {
    return !ds.isNull("STATUS") && ds.integer("STATUS") == static_cast<int>(s);
}

}  // namespace

std::optional<std::string> ArchiveRequestPeriodError(Date fromDate, Date toDate) {
    if (!fromDate.isNull() && !toDate.isNull() && fromDate > toDate) return kReversedPeriodText;
    return std::nullopt;
}

ArchiveRequestInput NewArchiveRequestInput(Date today) {
    ArchiveRequestInput in;
    in.fromDate = today;
    in.toDate = today;
    return in;
}

ArchiveRequests::ArchiveRequests(data::Dataset& queryDoc, Prompt& prompt)
    : ds_(queryDoc), prompt_(prompt) {}

std::optional<std::string> ArchiveRequests::addRefusal(Date today) const {
    if (ds_.isEmpty()) return std::nullopt;
    bool madeToday = false;
    bool prepared = false;
    {
        data::ReadAside aside(ds_);
        for (ds_.first(); !ds_.eof(); ds_.next()) {
            madeToday = madeToday || ds_.date("DATFOR") == today;
            prepared = prepared || hasStatus(ds_, ArchiveRequestStatus::Prepared);
        }
    }
    if (madeToday) return kOneRequestPerDayText;
    if (prepared) return kPreparedRequestExistsText;
    return std::nullopt;
}

bool ArchiveRequests::showPeriodError(const ArchiveRequestInput& input) {
    const auto refused = ArchiveRequestPeriodError(input.fromDate, input.toDate);
    if (!refused) return false;
    prompt_.warning(kArchiveRequestCaption, *refused);
    return true;
}

void ArchiveRequests::showError(const std::exception& e) {
    prompt_.error("Ошибка", e.what());
}

void ArchiveRequests::write(const ArchiveRequestInput& input) {
    ds_.setDate("FROMDATE", input.fromDate);
    ds_.setDate("TODATE", input.toDate);
    ds_.setInteger("TOBNKD", input.docsToBank ? 1 : 0);
    ds_.setInteger("FROMBNKD", input.docsFromBank ? 1 : 0);
    ds_.setInteger("SPRCLI", input.partners ? 1 : 0);
}

bool ArchiveRequests::add(const ArchiveRequestInput& input, Date today) {
    if (showPeriodError(input)) return false;
    try {
        if (const auto refused = addRefusal(today)) {
            prompt_.warning(kArchiveRequestCaption, *refused);
            return false;
        }
        ds_.append();
        try {
            ds_.setDate("DATFOR", today);
            write(input);
            ds_.setInteger("STATUS", static_cast<int>(ArchiveRequestStatus::Prepared));
            ds_.post();
        } catch (...) {
            if (ds_.isEditing()) ds_.cancel();
            throw;
        }
        return true;
    } catch (const Error& e) {
        showError(e);
        return false;
    }
}

bool ArchiveRequests::canEdit() const {
    return !ds_.isEmpty() && hasStatus(ds_, ArchiveRequestStatus::Prepared);
}

ArchiveRequestInput ArchiveRequests::current() const {
    ArchiveRequestInput in;
    in.fromDate = ds_.date("FROMDATE");
    in.toDate = ds_.date("TODATE");
    in.docsToBank = ds_.integer("TOBNKD") == 1;
    in.docsFromBank = ds_.integer("FROMBNKD") == 1;
    in.partners = ds_.integer("SPRCLI") == 1;
    return in;
}

bool ArchiveRequests::edit(const ArchiveRequestInput& input) {
    if (!canEdit() || showPeriodError(input)) return false;
    try {
        ds_.edit();
        try {
            // The row as it is now: another program's session may have sent it meanwhile.
            if (!hasStatus(ds_, ArchiveRequestStatus::Prepared)) {
                ds_.cancel();
                return false;
            }
            write(input);
            ds_.post();
        } catch (...) {
            if (ds_.isEditing()) ds_.cancel();
            throw;
        }
        return true;
    } catch (const Error& e) {
        showError(e);
        return false;
    }
}

std::string ArchiveRequests::deleteQuestion() const {
    return "Удалить запрос  от " + ds_.date("DATFOR").toDots();
}

bool ArchiveRequests::deleteCurrent() {
    if (ds_.isEmpty()) return false;
    if (prompt_.ask(PromptIcon::Question, kArchiveRequestCaption, deleteQuestion(),
                    PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
        return false;
    if (hasStatus(ds_, ArchiveRequestStatus::Sent)) {
        prompt_.warning(kSentRequestNotDeletedCaption, kSentRequestNotDeletedText);
        return false;
    }
    try {
        ds_.deleteRecord();
        return true;
    } catch (const Error& e) {
        showError(e);
        return false;
    }
}

}  // namespace lv::core
