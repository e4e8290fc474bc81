#pragma once
// The partner directory SPRKLID: finding a payee among the partners, the checks of a partner
// before it is stored, and the one way a partner row is written (the edit form and the payment
// order editor's adding of an unknown payee both use it).

#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::rubdocs {

struct PartnerKey {
    std::string account;  // NSCHPL
    std::string bic;      // MFOPL
    std::string name;     // NAMEPL
    std::string inn;      // INNPL
};

// Searches from the first row (letter case ignored) by account, BIC, name and INN together;
// failing that by account and BIC; failing that, when `accountAloneWithoutBic` and the key has
// no BIC, by the account alone. True when found: the open dataset then stands on the partner.
bool FindPartner(data::Dataset& sprKlid, const PartnerKey& key,
                 bool accountAloneWithoutBic = false);

// A party of a payment order being edited (the payee; in the own-documents book each side):
// whether its INN, name and account came from the partner directory, and the BIC its field held
// when it was entered. A party from the directory belongs to its bank: when the user moves it to
// another bank, what came with the partner is forgotten. Requisites typed by hand (the account
// lookup found no partner) are kept whatever the bank.
struct DirectoryParty {
    // True when the editor opens on a document, after an account lookup that found the partner,
    // after a partner is picked; false after a lookup that found none.
    bool fromDirectory = true;
    std::string bicOnEnter;

    void opened(std::string_view bic);
    void bicEntered(std::string_view bic);
    // Leaving the BIC field with a bank the bank directory knows. True: the party's INN, name and
    // account are to be emptied (it came from the directory and the BIC is another than when the
    // field was entered). The flag stays as it is: only an account lookup or a pick changes it.
    [[nodiscard]] bool bicLeft(std::string_view bic);
};

// What the partner edit form holds.
struct PartnerEntry {
    std::string name;
    std::string inn;
    std::string kpp;
    std::string account;
    std::string bic;
    std::string okato;
};

// The edit form's controls a failed check goes back to.
enum class PartnerControl { None, Name, Inn, Account };

struct PartnerVerdict {
    bool passed = true;
    PartnerControl focus = PartnerControl::None;
    std::string message;  // shown with the caption "Ошибка"; empty: a beep only
};

// The checks of a partner before it is stored, in order: the INN (CheckInn's message), the
// account in chapter 1 of the chart of accounts (first digit 0 to 7), the account's control key
// for the BIC, a name. An account or BIC that is no number fails the check it reaches with that
// check's message rather than escaping as an error.
PartnerVerdict CheckPartnerEntry(const PartnerEntry& entry);

// The name as NAMEPL takes it: cut to the field's width (159 characters), so that a write never
// runs past the field.
std::string PartnerNameToStore(const data::Dataset& sprKlid, std::string_view name);

// Writes the entry into the row being edited or inserted (the name cut as above) and posts it.
// A table error is raised; the row then stays in edit, nothing of it written.
void WritePartner(data::Dataset& sprKlid, const PartnerEntry& entry);

}  // namespace lv::rubdocs
