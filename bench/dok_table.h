#pragma once
// Document rows (dok_rows.h) appended to an open table of the documents' layout, for the
// benchmarks that need a filled table.

#include <cstdint>
#include <functional>
#include <string>

#include "bench/dok_rows.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::bench {

// Appends the rows dokRow(first) .. dokRow(first + count - 1); `state(i)` gives the SOOB1 of the
// i-th of them (dokRow's own when no function is given).
inline void appendDokRows(data::Dataset& t, std::int64_t first, std::int64_t count,
                          const std::function<std::string(std::int64_t)>& state = {}) {
    const Date jan1 = *Date::fromYmd(2026, 1, 1);
    for (std::int64_t i = 0; i < count; ++i) {
        const DokRow r = dokRow(first + i);
        t.append();
        t.setInteger("NPP", r.npp);
        t.setDate("DATFOR", jan1.addDays(r.datforDay));
        t.setMoney("SUMDOK", Money::fromKopecks(r.sumKopecks));
        t.setText("POL1", r.pol1);
        t.setText("PLAT1", r.plat1);
        t.setText("NSCHPOL", r.nschpol);
        t.setText("INFO1", r.info1);
        t.setText("SOOB1", state ? state(i) : r.soob1);
        t.setText("POMETKA", r.pometka);
        t.post();
    }
}

// An archive table of `count` documents numbered from 100,000, with the tags NPP and DATFOR:
// what the list benches open.
inline void buildTaggedArchive(const std::string& path, std::int64_t count) {
    xbase::DbfTable::create(path, dokFieldDefinitions());
    xbase::DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    appendDokRows(t, 100000, count);
    t.endAppendBatch();
    t.createTag("NPP", "NPP");
    t.createTag("DATFOR", "DATFOR");
    t.close();
}

}  // namespace lv::bench
