#pragma once
// The kinds of document the currency-control register holds: the fourteen typed documents built
// in dialogs, and the four kinds of attached file. One table each; every operation of the
// register (new, edit, copy, print, attach) looks its kind up here and nowhere else.
//
// A typed document's kind number is characters 5 and 6 of its MAKET ("EDKV04" -> 4). There is no
// kind 13 (EDKV13 is the currency payment order, kept elsewhere); the attached files' codes
// EDKV31..EDKV34 give numbers 31..34, which no typed-document operation accepts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::currency {

// A detail packet of a deal passport: the dialog's detail dataset, the blob field of the document
// packet that carries it, and the template a new one starts from.
struct CurDetailPacket {
    const char* dataset;
    const char* blobField;
    const char* detailTemplate;
};

struct CurDocKind {
    int index;                   // item of the type chooser
    const char* chooserText;     // stored in NOTE
    const char* maket;           // MAKET and the packet's MaketType
    int number;                  // characters 5-6 of maket
    const char* packetTemplate;  // EDKV01, EDKV04, ...
    const char* dialog;          // TfrmCurDemand, ...
    const char* tabPage;         // the page shown for the kind, "" when the dialog has no pages
    const char* printTemplate;   // the report file beside the program
    // The detail dataset bound to the nested table of the certificates (EDKV07..EDKV10); ""
    // when the packet has none.
    const char* nestedDataset;
    std::vector<CurDetailPacket> details;  // bin.hex detail packets, in blob-field order

    // The dataset the dialog edits the packet in: "d" + the template name ("dEDKV04").
    std::string packetDataset() const { return std::string("d") + packetTemplate; }
};

// The fourteen kinds in chooser order.
const std::vector<CurDocKind>& curDocKinds();
// The kind of that chooser index; null outside 0..13.
const CurDocKind* curKindByIndex(int index);
// The kind of that number; null for 13, 31..34 and every other number.
const CurDocKind* curKindByNumber(int number);

// Characters 5 and 6 of MAKET as a number: nullopt when the code is shorter than six characters
// (an empty MAKET); an lv::Error "'<xx>' is not a valid integer value" when they are no number.
std::optional<int> CurKindNumber(std::string_view maket);

// The attached-file kinds by the 1-based filter index of the open dialog.
struct CurAttachKind {
    int filterIndex;
    const char* filterText;  // "Контракт (договор) (*.doc;*.rtf;*.xls;*.txt)"
    const char* note;
    const char* maket;
};
const std::vector<CurAttachKind>& curAttachKinds();
// The kind of that filter index; null outside 1..4.
const CurAttachKind* curAttachKind(int filterIndex);
// "<text>|<mask>|<text>|<mask>|...|": the four filters, each with "*.doc;*.rtf;*.xls;*.txt".
std::string CurAttachFilter();
inline constexpr const char* kCurAttachMask = "*.doc;*.rtf;*.xls;*.txt";

}  // namespace lv::currency
