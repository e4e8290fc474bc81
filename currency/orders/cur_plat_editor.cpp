/*
 * Holds the editor's rules that need no window: reading the client's type from SPRMAIN, judging
 * the date, amount and debited account as each input's exit does, the Enter order of the inputs,
 * and the save. SaveCurPlat first turns away a stored row that is sent or processed by cancelling
 * its edits. It then runs judgeTyped, which repeats the input checks in the window's order and
 * stops at the first failure, and only then writes the row and its state. A save touches SPRMAIN
 * twice: through SetDocumentState for the day's number, and afterwards for its NPP, but only when
 * that number was taken.
 */
#include "currency/orders/cur_plat_editor.h"

#include "core/documents/document_number.h"
#include "core/documents/document_state.h"
#include "core/text/amount_words.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/orders/doc_number.h"

namespace lv::currency {

// An empty table and any read error both give 0, so a caller then treats the client as not a
// credit institution (kCreditInstitutionType is 3).
int CurPlatClientType(data::Dataset& sprMain) {
    try {
        data::OpenForScope open(sprMain);
        sprMain.first();
        if (sprMain.isEmpty()) return 0;
        return static_cast<int>(sprMain.integer("TYPECL"));
    } catch (const Error&) {
        return 0;
    }
}

bool CurPlatDateGood(std::string_view text) {
    // Blanks around the text are trimmed first; an unfilled mask such as "  .  .    " or an
    // impossible day such as 29.02.2027 parses to no date and so gives false.
    return Date::parseDots(trimmed(text)).has_value();
}

CurAmountCheck JudgeCurPlatAmount(std::string_view text) {
    return core::JudgeTypedAmount(text);
}

std::string CurPlatAmountWords(Money amount, std::string_view curLat) {
    // One space joins the words and the trimmed code: 21.50 with "USD " gives "Двадцать один
    // 50/100 USD"; the double space inside comes from CurrencyInWord.
    return core::CurrencyInWord(amount) + ' ' + trimmed(curLat);
}

std::string CurPlatWordsCurrency(data::Dataset& curMain, const data::Dataset& curDoc) {
    try {
        data::OpenForScope open(curMain);
        if (!curMain.isEmpty()) {
            std::string lat;
            // In Browse the first row is read under ReadAside, which leaves the cursor where it
            // stood: a cursor on record 2 is still on record 2 afterwards.
            if (curMain.state() == data::DatasetState::Browse) {
                data::ReadAside aside(curMain);
                curMain.first();
                lat = trimmed(curMain.text("CURLAT"));
            } else {
                // Being edited or added: the one row is the one in hand, and may not be left.
                lat = trimmed(curMain.text("CURLAT"));
            }
            // A blank code falls through to the document's CURLAT, as do an empty table and a read
            // error.
            if (!lat.empty()) return lat;
        }
    } catch (const Error&) {
        // The document's own code, copied from CURMAIN when it was made, stands in.
    }
    try {
        // Reading the document's field can fail too; the result is then an empty string.
        return trimmed(curDoc.text("CURLAT"));
    } catch (const Error&) {
        return {};
    }
}

std::optional<std::string> JudgeCurPlatClientAccount(std::string_view clacc,
                                                     std::string_view codeBic,
                                                     std::string_view nschpl) {
    const std::string account = trimmed(clacc);
    // The control key is judged before the currency code, so an account that fails both is refused
    // for its key.
    if (!rubdocs::AccountKeyMatches(trimmed(codeBic), account)) return kCurAccountBadKey;
    const std::string own = trimmed(nschpl);
    // Characters 6 to 8 (index 5, length 3) carry the currency: "40702840..." yields "840". An own
    // account shorter than 8 characters gives no code and counts as another currency.
    if (own.size() < 8 || account.substr(5, 3) != own.substr(5, 3)) return kCurAccountOtherCurrency;
    return std::nullopt;
}

const std::vector<std::string>& CurPlatPayerInputs() {
    // Built once and shared; CurPlatEnterChain splices these seven names in right after the
    // amount.
    static const std::vector<std::string> inputs{"dbePlat",  "dbeAdrPl", "dbeCityPl", "dbeCLACC",
                                                 "dbeInnPl", "dbeOKPO",  "dbeOKATO"};
    return inputs;
}

std::vector<std::string> CurPlatEnterChain(bool creditInstitution) {
    // Number, date and amount always lead. When the payer block is added it takes indices 3 to 9,
    // so the chain has 28 names without it and 35 with it.
    std::vector<std::string> chain{"edNumber", "meData", "dbeSumma"};
    if (creditInstitution) {
        const std::vector<std::string>& payer = CurPlatPayerInputs();
        chain.insert(chain.end(), payer.begin(), payer.end());
    }
    for (const char* name :
         {"dbeNameInt", "dbeAdrInt",    "dbeCityInt",  "dbeSwInt",    "dbeFedInt",
          "dbeBlzInt",  "dbeChipsInt",  "dbeUidInt",   "dbeSortInt",  "dbeNameThru",
          "dbeAdrThru", "dbeCityThru",  "dbeNSchThru", "dbeSwThru",   "dbeFedThru",
          "dbeBlzThru", "dbeChipsThru", "dbeUidThru",  "dbeSortThru", "dbeNamePol",
          "dbeAdrPol",  "dbeCityPol",   "dbeNSchPol",  "dbeNazn",     "GrCharges"})
        chain.emplace_back(name);
    return chain;
}

namespace {

CurPlatSaveOutcome refusedAt(const char* focus) {
    CurPlatSaveOutcome out;
    out.result = CurPlatSaveResult::Refused;
    out.focus = focus;
    return out;
}

// The checks each input runs on leaving it, run again before anything is written; the first
// that fails is shown and names the input that gets the focus.
std::optional<CurPlatSaveOutcome> judgeTyped(const data::Dataset& curDoc, const CurPlatTyped& typed,
                                             Prompt& prompt) {
    // The checks run in the window's order: number, date, amount, then the account. Only the first
    // input that fails is reported and gets the focus.
    const core::TypedNumber number = core::JudgeTypedNumber(typed.number, kCurNumberMax);
    switch (number.verdict) {
        case core::NumberVerdict::NotWhole:
        case core::NumberVerdict::Zero:
            prompt.beep();
            prompt.error(core::kNumberCaption, core::NumberVerdictText(number.verdict));
            return refusedAt("edNumber");
        // A number ending in 000 (e.g. 12000) gets neither a beep nor a message here: the outcome
        // asks the window for its number dialog and carries the refused value.
        case core::NumberVerdict::EndsInZeros: {
            CurPlatSaveOutcome out = refusedAt("edNumber");
            out.numberDialog = true;
            out.number = number.number;
            return out;
        }
        case core::NumberVerdict::Good:
            break;
    }
    // A bad date only beeps; no message is shown.
    if (!CurPlatDateGood(typed.date)) {
        prompt.beep();
        return refusedAt("meData");
    }
    const CurAmountCheck amount = JudgeCurPlatAmount(typed.amount);
    if (amount.verdict != CurAmountVerdict::Good) {
        prompt.beep();
        prompt.error(kCurAmountCaption, core::AmountVerdictText(amount.verdict));
        return refusedAt("dbeSumma");
    }
    // The account check follows the typed flag, not SPRMAIN.TYPECL. It reads CLACC, CODEBIC and
    // NSCHPL from the row itself, because those inputs are bound to it.
    if (typed.creditInstitution) {
        if (const std::optional<std::string> bad = JudgeCurPlatClientAccount(
                curDoc.text("CLACC"), curDoc.text("CODEBIC"), curDoc.text("NSCHPL"))) {
            prompt.beep();
            prompt.error("Ошибка", *bad);
            return refusedAt("dbeCLACC");
        }
    }
    return std::nullopt;
}

}  // namespace

CurPlatSaveOutcome SaveCurPlat(data::Dataset& curDoc, data::Dataset& sprMain,
                               const CurPlatTyped& typed, Prompt& prompt) {
    CurPlatSaveOutcome out;
    const std::string state = trimmed(curDoc.text("SOOB1"));
    // A new row in Insert state is never turned away here. A stored row already sent or processed
    // only has its edits cancelled: it gets no check, no message and no counter change.
    if (curDoc.state() != data::DatasetState::Insert &&
        (core::isStatus(state, core::DocStatus::Sent) ||
         core::isStatus(state, core::DocStatus::Processed))) {
        try {
            if (curDoc.isEditing()) curDoc.cancel();
        } catch (const Error&) {
            // Nothing was written; the list cancels the row again.
        }
        out.result = CurPlatSaveResult::Cancelled;
        return out;
    }
    if (std::optional<CurPlatSaveOutcome> refused = judgeTyped(curDoc, typed, prompt))
        return *refused;

    // judgeTyped has passed, so the verdict here is Good and its number is the one written.
    const long long number = core::JudgeTypedNumber(typed.number, kCurNumberMax).number;
    try {
        if (!curDoc.isEditing()) curDoc.edit();
        curDoc.setInteger("NPP", number);
        curDoc.setDate("DATFOR", *Date::parseDots(trimmed(typed.date)));
        curDoc.setMoney("SUMDOK", JudgeCurPlatAmount(typed.amount).amount);
        curDoc.setInteger("CHARGES", typed.charges);
        // The controller signed the document as it was; an edit needs a new signature. Written
        // as the ruble editor writes it, so that the controller's program reads the same thing.
        curDoc.setText("KLUCH2", "0");
        curDoc.setInteger("IDKLUCH2", 0);
        // Sets state "1" and takes the next day's number from SPRMAIN only when the row has none.
        // It returns that number, or 0 when the row kept its own. The tests show a failed post
        // here leaves SPRMAIN's counters as they were.
        out.daySequenceNumber = core::SetDocumentState(curDoc, core::DocStatus::Formed,
                                                       core::DaySequence::TakeWhenMissing, sprMain);
    } catch (const Error& e) {
        // The error's own text follows the fixed message on a new line; the row is left in its
        // edit so the editor keeps what was typed.
        prompt.error("Ошибка", std::string(kCurDocWriteError) + "\n" + e.what());
        out.result = CurPlatSaveResult::WriteFailed;
        return out;
    }
    out.result = CurPlatSaveResult::Saved;

    // SPRMAIN.NPP follows the typed number only when this save took a day's number; a row that
    // kept its own leaves it alone.
    if (out.daySequenceNumber != 0) {
        try {
            data::OpenForScope open(sprMain);
            sprMain.first();
            sprMain.edit();
            sprMain.setInteger("NPP", number);
            sprMain.post();
        } catch (const Error&) {
            // This failure is reported, but the result stays Saved, because the document row is
            // already written.
            if (sprMain.isEditing()) sprMain.cancel();
            prompt.error("Ошибка записи в SprMain.Dbf", "Не могу обновить номер документа");
        }
    }
    return out;
}

}  // namespace lv::currency
