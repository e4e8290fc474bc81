/*
 * Returns a result with no stage passed, not cancelled, and only a fixed progress message.
 */
#include "currency/card_list_protect.h"

namespace lv::currency {

CardListProtectResult ProtectCardList(const CardListProtectInput&) {
    CardListProtectResult r;
    r.progress = "Защита списков в режиме таблиц ключей еще не готова.";
    return r;
}

}  // namespace lv::currency
