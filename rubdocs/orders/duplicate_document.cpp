/*
 * Builds one string key from a document's number, date, accounts, BICs and amount, in the same way
 * for a table row and for an order in memory. It then scans DOK.DBF through a read-only table
 * object of its own for another row with that key.
 */
#include "rubdocs/orders/duplicate_document.h"

#include "core/documents/dok_fields.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/orders/payment_document.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

std::string joinKey(std::string_view number, Date date, std::string_view payerAccount,
                    std::string_view payeeAccount, std::string_view payerBic,
                    std::string_view payeeBic, const std::optional<Money>& amount) {
    // The parts are joined with no separator; a missing amount adds nothing, and 150000 kopecks
    // end the test's key as "1500.00".
    return trimmed(number) + date.toDots() + trimmed(payerAccount) + trimmed(payeeAccount) +
           trimmed(payerBic) + trimmed(payeeBic) + (amount ? amount->format() : std::string());
}

}  // namespace

std::string DuplicateKey(const data::Dataset& doc) {
    const data::Value amount = doc.value(dokf::SUMDOK);
    // A null SUMDOK becomes nullopt, giving the same key as an order with no amount.
    return joinKey(doc.text(dokf::NPP), doc.date(dokf::DATFOR), doc.text(dokf::PAYER.account),
                   doc.text(dokf::PAYEE.account), doc.text(dokf::PAYER.bic),
                   doc.text(dokf::PAYEE.bic),
                   amount.isNull() ? std::nullopt : std::optional<Money>(amount.asMoney()));
}

std::string DuplicateKey(const PaymentOrder& order) {
    // An order without a number contributes an empty string, as a blank NPP does after trimming.
    return joinKey(order.number ? std::to_string(*order.number) : std::string(), order.date,
                   order.payer.account, order.payee.account, order.payer.bic, order.payee.bic,
                   order.amount);
}

bool FindDuplicateDocument(const std::filesystem::path& dokPath, const std::string& key,
                           std::int64_t recNo) {
    xbase::DbfTable dok(dokPath.string(), "DuplicateDok");
    dok.setReadOnly(true);
    dok.open();
    bool found = false;
    // The loop stops at the first match.
    for (dok.first(); !dok.eof() && !found; dok.next()) {
        // Refused rows and the row numbered recNo never count; a recNo of 0 excludes no stored
        // row, so a new order is compared against all of them.
        found = !isStatus(dok.text(dokf::SOOB1), DocStatus::Refused) && dok.recNo() != recNo &&
                DuplicateKey(dok) == key;
    }
    dok.close();
    return found;
}

}  // namespace lv::rubdocs
