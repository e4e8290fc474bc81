#include "rubdocs/duplicate_document.h"

#include "core/dok_fields.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/doc_text.h"
#include "rubdocs/payment_document.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

std::string DuplicateKey(const data::Dataset& doc) {
    const data::Value amount = doc.value(dokf::SUMDOK);
    return trimmed(doc.text(dokf::NPP)) + doc.date(dokf::DATFOR).toDots() +
           trimmed(doc.text(dokf::PAYER.account)) + trimmed(doc.text(dokf::PAYEE.account)) +
           trimmed(doc.text(dokf::PAYER.bic)) + trimmed(doc.text(dokf::PAYEE.bic)) +
           (amount.isNull() ? std::string() : amount.asMoney().format());
}

bool FindDuplicateDocument(const std::filesystem::path& dokPath, const std::string& key,
                           std::int64_t recNo) {
    xbase::DbfTable dok(dokPath.string(), "DuplicateDok");
    dok.setReadOnly(true);
    dok.open();
    bool found = false;
    for (dok.first(); !dok.eof() && !found; dok.next()) {
        found = !isStatus(dok.text(dokf::SOOB1), DocStatus::Refused) && dok.recNo() != recNo &&
                DuplicateKey(dok) == key;
    }
    dok.close();
    return found;
}

}  // namespace lv::rubdocs
