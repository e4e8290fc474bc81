#pragma once
// A dataset in front of another that counts the cursor moves made through it: each move reads
// a record, so the count shows how much of a table a grid has read.

#include <cstdint>

#include "platform/data/testing/forwarding_dataset.h"

namespace lv::ui::testing {

class CountingDataset : public data::testing::ForwardingDataset {
  public:
    using ForwardingDataset::ForwardingDataset;

    // first, last, next, prior and gotoBookmark calls since the last resetMoves().
    std::int64_t moves() const { return moves_; }
    void resetMoves() { moves_ = 0; }

    void first() override { ++moves_, ForwardingDataset::first(); }
    void last() override { ++moves_, ForwardingDataset::last(); }
    void next() override { ++moves_, ForwardingDataset::next(); }
    void prior() override { ++moves_, ForwardingDataset::prior(); }
    bool gotoBookmark(data::Bookmark b) override {
        ++moves_;
        return ForwardingDataset::gotoBookmark(b);
    }

  private:
    std::int64_t moves_ = 0;
};

}  // namespace lv::ui::testing
