#include "platform/data/order_scope.h"

#include <exception>

namespace lv::data {

OrderForScope::OrderForScope(Dataset& ds, std::string_view order)
    : ds_(ds), frozen_(ds), order_(ds.indexName()), row_(ds.bookmark()) {
    ds_.setIndexName(order);
}

OrderForScope::~OrderForScope() {
    try {
        ds_.setIndexName(order_);
        if (row_ != kNoBookmark) ds_.gotoBookmark(row_);
    } catch (const std::exception&) {
        // The table went away meanwhile: whoever shows it rereads it anyway.
    }
}

}  // namespace lv::data
