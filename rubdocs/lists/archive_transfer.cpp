/*
 * Moves ruble documents between DOK and its archive, with fields paired by name through
 * matchFieldsByName. ForceMoveToArchive appends the current DOK row to the archive, posts it, and
 * then deletes it from DOK. TransferFromArchive first collects bookmarks of the marked archive
 * rows. For each one it takes a number into SPRMAIN, builds a DOK row, and rewrites its payer,
 * number and dates through PaymentOrder. A second pass then clears the marks, and the archive
 * position is restored.
 */
#include "rubdocs/lists/archive_transfer.h"

#include <vector>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/documents/record_copy.h"
#include "rubdocs/orders/payment_document.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

void ForceMoveToArchive(data::Dataset& dok, data::Dataset& archive) {
    dok.checkBrowseMode();
    // An empty DOK has no current row, so nothing is appended or deleted.
    if (dok.isEmpty()) return;
    const auto pairs = core::matchFieldsByName(dok, archive);
    archive.append();
    try {
        for (const auto& [s, t] : pairs) {
            const data::Value v = dok.value(s);
            // Null values are skipped, so the archive field keeps its default.
            if (!v.isNull()) archive.setValue(t, v);
        }
        archive.post();
    } catch (...) {
        // Drops the half-filled archive row. DOK is left untouched.
        if (archive.isEditing()) archive.cancel();
        throw;
    }
    dok.deleteRecord();
}

std::int64_t TransferFromArchive(data::Dataset& archive, data::Dataset& dok, data::Dataset& sprMain,
                                 Date workDate) {
    archive.checkBrowseMode();
    data::OpenForScope openMain(sprMain);
    data::OpenForScope openDok(dok);
    data::ControlsFrozen frozen(archive);
    // The current archive row is restored on both returns.
    const data::Bookmark here = archive.bookmark();

    std::vector<data::Bookmark> marked;
    // The marks are gathered before anything is written, so the copy loop works from a fixed list.
    if (!archive.isEmpty())
        for (archive.first(); !archive.eof(); archive.next())
            if (core::IsMarked(archive.text(dokf::POMETKA))) marked.push_back(archive.bookmark());
    if (marked.empty()) {
        archive.gotoBookmark(here);
        return 0;
    }

    const auto pairs = core::matchFieldsByName(archive, dok);
    sprMain.first();
    std::int64_t copied = 0;
    for (const data::Bookmark b : marked) {
        // A bookmark that can no longer be reached is skipped and not counted.
        if (!archive.gotoBookmark(b)) continue;
        // The number is taken before the row is written: a failure between the two loses a
        // number, never gives one twice.
        const int number = NextDocumentNumber(static_cast<int>(sprMain.integer("NPP")));
        sprMain.edit();
        sprMain.setInteger("NPP", number);
        sprMain.post();

        dok.append();
        try {
            // Every value is copied, nulls included. The payer, number and dates are then
            // overwritten.
            for (const auto& [s, t] : pairs) dok.setValue(t, archive.value(s));
            PaymentOrder order = readPaymentOrder(dok);
            const bool hadKpp = !order.payer.kpp.empty();
            order.payer = ClientRequisites(sprMain);
            // The payer's KPP is set from SPRMAIN.KPP only when the archived document had a KPP.
            if (hadKpp) order.payer.kpp = sprMain.text("KPP");
            order.number = number;
            order.date = workDate;
            order.term = workDate;
            writePaymentOrder(order, dok);
            dok.setNull(dokf::DATOT);
            dok.setNull(dokf::NPACH);
        } catch (...) {
            dok.cancel();
            throw;
        }
        // Writes the row with the state's companions: no mark, no day's number.
        core::SetDocumentState(dok, core::DocStatus::FromArchive);
        ++copied;
    }

    // Marks are cleared only after every copy is written, so a failure during copying leaves all
    // the marks in place.
    for (const data::Bookmark b : marked) {
        if (!archive.gotoBookmark(b)) continue;
        archive.edit();
        try {
            archive.setText(dokf::POMETKA, core::kMarkOff);
            archive.post();
        } catch (...) {
            archive.cancel();
            throw;
        }
    }
    archive.gotoBookmark(here);
    return copied;
}

}  // namespace lv::rubdocs
