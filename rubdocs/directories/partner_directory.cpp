/*
 * Works on the partner table SPRKLID. FindPartner makes up to three searches with fewer and fewer
 * key fields. DirectoryParty keeps the BIC a party had when its field was entered and tells
 * whether leaving the field changed it. CheckPartnerEntry returns the first check that fails.
 * WritePartner sets every field trimmed and posts.
 */
#include "rubdocs/directories/partner_directory.h"

#include <exception>
#include <vector>

#include "core/documents/dataset_search.h"
#include "platform/base/text.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/directories/inn_check.h"

namespace lv::rubdocs {

namespace {

// Each value becomes a text value matched, in order, against the semicolon-separated field list,
// from the first row and ignoring letter case.
bool findFromFirst(data::Dataset& ds, std::string_view fields,
                   const std::vector<std::string>& values) {
    std::vector<data::Value> v;
    for (const std::string& s : values) v.push_back(data::Value::text(s));
    return core::SearchRecord(ds, fields, v, core::kSearchFromFirst | core::kSearchIgnoreCase);
}

}  // namespace

bool FindPartner(data::Dataset& sprKlid, const PartnerKey& key, bool accountAloneWithoutBic) {
    if (findFromFirst(sprKlid, "NSCHPL;MFOPL;NAMEPL;INNPL",
                      {key.account, key.bic, key.name, key.inn}))
        return true;
    if (findFromFirst(sprKlid, "NSCHPL;MFOPL", {key.account, key.bic})) return true;
    // The account-only search runs only when asked for and only when the key's BIC is blank.
    return accountAloneWithoutBic && trimmed(key.bic).empty() &&
           findFromFirst(sprKlid, "NSCHPL", {key.account});
}

void DirectoryParty::opened(std::string_view bic) {
    fromDirectory = true;
    bicOnEnter = trimmed(bic);
}

void DirectoryParty::bicEntered(std::string_view bic) {
    bicOnEnter = trimmed(bic);
}

bool DirectoryParty::bicLeft(std::string_view bic) {
    const std::string now = trimmed(bic);
    // The BIC just left becomes the new entry value, so leaving a second time with the same BIC
    // returns false.
    const bool forget = fromDirectory && now != bicOnEnter;
    bicOnEnter = now;
    return forget;
}

PartnerVerdict CheckPartnerEntry(const PartnerEntry& e) {
    std::string error;
    if (!CheckInn(e.inn, error)) return {false, PartnerControl::Inn, error};
    const std::string account = trimmed(e.account);
    // An empty account fails here, not at the control key.
    if (account.empty() || account[0] < '0' || account[0] > '7')
        return {false, PartnerControl::Account,
                "Счет должен соответствовать главе 1 Плана счетов!"};
    if (!AccountKeyMatches(trimmed(e.bic), account))
        return {false, PartnerControl::Account, "Недопустимый контрольный разряд!"};
    // The name is checked last and has no message: a beep only.
    if (trimmed(e.name).empty()) return {false, PartnerControl::Name, {}};
    return {};
}

std::string PartnerNameToStore(const data::Dataset& sprKlid, std::string_view name) {
    const int field = sprKlid.fieldIndex("NAMEPL");
    // No NAMEPL field means no width and no cut; after the cut, trailing blanks are trimmed.
    const std::size_t width =
        field < 0
            ? std::string::npos
            : static_cast<std::size_t>(sprKlid.fieldDefs()[static_cast<std::size_t>(field)].length);
    return trimmedRight(charSlice(name, 1, width));
}

void WritePartner(data::Dataset& sprKlid, const PartnerEntry& e) {
    sprKlid.setText("NAMEPL", PartnerNameToStore(sprKlid, e.name));
    sprKlid.setText("INNPL", trimmed(e.inn));
    sprKlid.setText("KPPPL", trimmed(e.kpp));
    sprKlid.setText("NSCHPL", trimmed(e.account));
    sprKlid.setText("MFOPL", trimmed(e.bic));
    // OKATO is written only when the table has it; the other five fields are always set.
    if (sprKlid.hasField("OKATO")) sprKlid.setText("OKATO", trimmed(e.okato));
    sprKlid.post();
}

}  // namespace lv::rubdocs
