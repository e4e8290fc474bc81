#include "rubdocs/duplicate_document.h"

#include "platform/xbase/dbf_table.h"
#include "rubdocs/doc_text.h"
#include "rubdocs/payment_document.h"

namespace lv::rubdocs {

std::string DuplicateKey(const data::Dataset& doc) {
    const data::Value amount = doc.value("SUMDOK");
    return trimmed(doc.text("NPP")) + doc.date("DATFOR").toDots() + trimmed(doc.text("NSCHPL")) +
           trimmed(doc.text("NSCHPOL")) + trimmed(doc.text("MFOPL")) + trimmed(doc.text("MFOPOL")) +
           (amount.isNull() ? std::string() : amount.asMoney().format());
}

bool FindDuplicateDocument(const std::filesystem::path& dokPath, const std::string& key,
                           std::int64_t recNo) {
    xbase::DbfTable dok(dokPath.string(), "DuplicateDok");
    dok.setReadOnly(true);
    dok.open();
    bool found = false;
    for (dok.first(); !dok.eof() && !found; dok.next()) {
        found = !isStatus(dok.text("SOOB1"), DocStatus::Refused) && dok.recNo() != recNo &&
                DuplicateKey(dok) == key;
    }
    dok.close();
    return found;
}

}  // namespace lv::rubdocs
