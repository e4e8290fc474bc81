#pragma once
// A dataset in another order for a scope: printing a table in the order of a report, reading it
// in the order of a date, and coming back afterwards.

#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::data {

// Puts an open dataset into another order for a scope, its controls disabled, and brings back
// its order and row at the end (errors swallowed: a table gone meanwhile is reread by whoever
// shows it). A window showing the dataset hears nothing of the moves in between.
class OrderForScope {
  public:
    OrderForScope(Dataset& ds, std::string_view order);
    ~OrderForScope();
    OrderForScope(const OrderForScope&) = delete;
    OrderForScope& operator=(const OrderForScope&) = delete;

  private:
    Dataset& ds_;
    ControlsFrozen frozen_;
    std::string order_;
    Bookmark row_;
};

}  // namespace lv::data
