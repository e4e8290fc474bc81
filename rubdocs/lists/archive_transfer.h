#pragma once
// Moving ruble documents between the table of documents to the bank (DOK) and its archive (ADOK)
// from the lists: the forced move of one document into the archive, and the transfer of marked
// archive documents back to DOK as new documents.

#include <cstdint>

#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::rubdocs {

// Appends the current row of `dok` to `archive` (both open; the archive created beforehand when
// missing) and then deletes it from `dok`. The fields are matched by name, so a table whose
// columns stand in another order or that lacks some still gets each value in its own field. The
// archive row is written first: when the delete fails the document is in both tables, never in
// neither.
void ForceMoveToArchive(data::Dataset& dok, data::Dataset& archive);

// Copies every archive row marked "1" (the rows the archive shows, in its order) to `dok` as a new
// document: a number after SPRMAIN.NPP (1 after 999999), taken and written into SPRMAIN row by
// row; the client's requisites from SPRMAIN as the payer (the payer's KPP the client's when the
// document had one); state "5" with no mark and no day's number; date and term the working date;
// no sent date and no packet. Then the archive rows lose their marks; the current archive row is
// kept. Returns how many documents were copied: 0 when none was marked (the list then closes as
// cancelled, otherwise with the result that opens the to-bank list).
std::int64_t TransferFromArchive(data::Dataset& archive, data::Dataset& dok, data::Dataset& sprMain,
                                 Date workDate);

}  // namespace lv::rubdocs
