#pragma once
// Test doubles of datasets: a dataset seen through a wrapper that counts its posts and fails a
// chosen one, or one whose reads fail.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/data/dataset.h"
#include "platform/data/testing/forwarding_dataset.h"

namespace lv::core::testing {

// Another dataset seen through this one, whose next post can be made to fail: before anything is
// written, or after the row was written (as a store may fail once the row is on disk, while it
// updates its index).
class FailingPostDataset : public data::testing::ForwardingDataset {
  public:
    enum class Failure { None, BeforeWrite, AfterWrite };

    using ForwardingDataset::ForwardingDataset;
    // `meanwhile` runs at that post first, as another program's work would.
    void failNextPost(Failure f, std::function<void()> meanwhile = {}) {
        failure_ = f;
        meanwhile_ = std::move(meanwhile);
    }
    // The posts asked of this dataset so far, failed ones included.
    int posts() const { return posts_; }

    void post() override {
        ++posts_;
        const Failure f = std::exchange(failure_, Failure::None);
        if (const auto meanwhile = std::exchange(meanwhile_, {})) meanwhile();
        if (f == Failure::BeforeWrite) throw Error("Запись не удалась");
        ForwardingDataset::post();
        if (f == Failure::AfterWrite) throw Error("Индекс не обновлён");
    }

  private:
    Failure failure_ = Failure::None;
    std::function<void()> meanwhile_;
    int posts_ = 0;
};

// Another dataset seen through this one, whose opening and whose move to the first row throw
// what the set function throws: a table that fails (lv::Error) or a fault of the program.
class FaultyReadDataset : public data::testing::ForwardingDataset {
  public:
    using ForwardingDataset::ForwardingDataset;
    std::function<void()> onOpen;
    std::function<void()> onFirst;

    void open() override {
        if (onOpen) onOpen();
        ForwardingDataset::open();
    }
    void first() override {
        if (onFirst) onFirst();
        ForwardingDataset::first();
    }
};

}  // namespace lv::core::testing
