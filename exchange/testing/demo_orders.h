#pragma once
// Ruble payment orders of the demo client as the exchange tests put them into DOK: a row in state
// "1" with everything the session's checks and the payment packet need, so that the tests differ
// only in what they are about (numbers, sums, marks, the payer's account).

#include <cstdint>
#include <string>

#include "core/startup/demo_workspace.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/data/dataset.h"

namespace lv::test {

struct DemoOrder {
    int nppfor;
    int npp;
    std::int64_t kopecks;
    bool marked = true;
    std::string account = core::kDemoClientAccount;
};

// Appends the order dated `day` to `dok`, which is open.
inline void appendDemoOrder(data::Dataset& dok, const DemoOrder& o, Date day) {
    dok.append();
    dok.setInteger("NPP", o.npp);
    dok.setInteger("NPPFOR", o.nppfor);
    dok.setDate("DATFOR", day);
    dok.setMoney("SUMDOK", Money::fromKopecks(o.kopecks));
    dok.setText("SOOB1", "1");
    dok.setText("POMETKA", o.marked ? "1" : " ");
    dok.setText("NSCHPL", o.account);
    dok.setText("MFOPL", core::kDemoBankBik);
    dok.setText("KSRPL", core::kDemoBanks[0].corrAccount);
    dok.setText("INNPL", "7701234560");
    dok.setText("PLAT1", core::kDemoClientName);
    dok.setText("NSCHPOL", "40702810300000000077");
    dok.setText("MFOPOL", "044525225");
    dok.setText("POL1", "ООО «Вега»");
    dok.setText("INFO1", "Оплата по счёту " + std::to_string(o.npp));
    dok.setText("KODPL", "01");
    dok.setText("KODDOK", "01");
    dok.setText("OCHPL", "5");
    dok.post();
}

}  // namespace lv::test
