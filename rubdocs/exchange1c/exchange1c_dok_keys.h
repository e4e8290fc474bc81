#pragma once
// What tells one document of DOK from another when loading, and the store of those keys that
// finds a duplicate before it becomes a row.
//
// A key is NPP, DATFOR, NSCHPL, NSCHPOL, MFOPL, MFOPOL and SUMDOK as the row holds them, its texts
// without their trailing blanks. One store serves a load: the keys as typed tuples (DokKey) for
// any dataset, held compactly as byte images for a DBF table whose key fields allow it; both
// judge two rows one document exactly when every field of their keys is equal.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/byte_image_set.h"
#include "platform/data/dataset.h"

namespace lv::xbase {
class DbfTable;
struct DbfField;
}  // namespace lv::xbase

namespace lv::rubdocs::ex1c {

// The key as a tuple of typed values rather than their texts joined, so that documents that
// differ in one field are never taken for one ("1" + "23" and "12" + "3" are different keys).
struct DokKey {
    std::optional<std::int64_t> number;
    std::int64_t dateDay = 0;  // Delphi day of DATFOR; 0 with hasDate false when empty
    bool hasDate = false;
    std::string payerAccount;
    std::string payeeAccount;
    std::string payerBic;
    std::string payeeBic;
    std::optional<std::int64_t> kopecks;

    bool operator==(const DokKey&) const = default;
};
struct DokKeyHash {
    std::size_t operator()(const DokKey& k) const;
};
using DokKeys = std::unordered_set<DokKey, DokKeyHash>;

// The key of the current row of `dok` (or of its record buffer while editing).
DokKey KeyOfRow(const data::Dataset& dok);
// The keys of every visible row of `dok`, read in one pass; the dataset stays open and its
// position is left at the end.
DokKeys KeysOfTable(data::Dataset& dok);

// The fields of DOK a key is read from.
struct DokKeyFields {
    int number, date, payerAccount, payeeAccount, payerBic, payeeBic, amount;
    explicit DokKeyFields(const data::Dataset& dok);
    DokKey read(const data::Dataset& dok) const;
};

// The keys of a load, as DokKey tuples in `keys`.
class TypedLoadKeys {
  public:
    explicit TypedLoadKeys(DokKeys& keys) : keys_(keys) {}
    // The current row (the record being inserted) has the key of a row already kept.
    bool holdsCurrent(const data::Dataset& dok);
    // Keeps the key holdsCurrent read last.
    void keepPending() { keys_.insert(std::move(pending_)); }

  private:
    DokKeys& keys_;
    DokKey pending_;
};

// The keys of a load in a DBF table held compactly: each key is an image of the row's key fields
// (the four texts as the record's bytes without trailing blanks, which the table's code page maps
// one to one onto the texts, each after its length, digits two a byte; the number, the date and
// the amount as read, each in as few bytes as it needs), kept in a ByteImageSet.
class CompactLoadKeys {
  public:
    // Null when the table's key fields do not suit the compact form (a foreign type or width).
    static std::unique_ptr<CompactLoadKeys> forTable(xbase::DbfTable& table);

    // Reads the key of every visible row of the table, in one pass.
    void readAll();
    bool holdsCurrent(const data::Dataset&);
    void keepPending() { keys_.insert(pending_); }
    // The image of the current row's key (or of the record being inserted) into `out`.
    void imageCurrent(std::string& out) const;

  private:
    CompactLoadKeys(xbase::DbfTable& table, const DokKeyFields& f);

    xbase::DbfTable& table_;
    DokKeyFields fields_;
    std::vector<const xbase::DbfField*> texts_;
    ByteImageSet keys_;
    std::string pending_;
};

}  // namespace lv::rubdocs::ex1c
