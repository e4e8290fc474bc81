#pragma once
// What a new currency-control document is filled with before its dialog opens, and what a copy
// refreshes: the client's requisites (SPRMAIN, CURMAIN), the working date and the bank's own
// requisites, written into the packet's fields by name. One table per kind for each of the two.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "currency/control/cur_doc_kinds.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::currency {

// The client's requisites the documents are filled from, trimmed.
struct CurRequisites {
    // SPRMAIN
    std::string master1, master2, innpl, nschpl, bankpl, mfopl, ksrpl, plat1, kpp, gorpl, regionpl;
    std::int64_t npp = 0;  // the last payment-order number
    // CURMAIN
    std::string fullname, adrpl, okpopl, curlat;
};
// Reads the first rows of SPRMAIN and CURMAIN (each opened for the reading when closed; an empty
// table gives empty values).
CurRequisites ReadCurRequisites(data::Dataset& sprMain, data::Dataset& curMain);

// The bank's own requisites that a sale order names as the buyer's bank. They are settings of
// LVMain.ini, section [CurBank], keys Name, BIC and CorrAccount; a missing key gives the value
// below.
struct CurBankRequisites {
    std::string name = "в Сантрексе";
    std::string bic = "040000001";
    std::string corrAccount = "30101810400000000001";

    static CurBankRequisites read(const std::filesystem::path& mainIni);
};
inline constexpr const char* kCurBankSection = "CurBank";

struct CurFillSources {
    CurRequisites requisites;
    CurBankRequisites bank;
    Date workDate;
};

// What the dialog is given besides its packet.
struct CurDialogDetails {
    std::string caption;                    // EDKV15: its caption; else empty
    std::optional<std::int64_t> numberBox;  // EDKV15: the number shown in its number box
    std::string accountForNewRows;          // EDKV07: the account of new operation rows
};

// Writes the prefill of a new document of the kind into the packet (standing on its row in
// insert state): MaketType, Master1, Master2 and the kind's own fields.
CurDialogDetails PrefillNewCurDoc(data::Dataset& packet, const CurDocKind& kind,
                                  const CurFillSources& sources);
// Refreshes a copied packet (in edit state) for the kind: the requisites again, the working
// date, and the fields the bank fills cleared.
CurDialogDetails RefreshCopiedCurDoc(data::Dataset& packet, const CurDocKind& kind,
                                     const CurFillSources& sources);

inline constexpr const char* kCurRubPlatNewCaption =
    "Валютное платежное поручение (новый документ)";
inline constexpr const char* kCurRubPlatEditCaption =
    "Валютное платежное поручение (редактирование)";

}  // namespace lv::currency
