#pragma once
// Test doubles of datasets: a dataset seen through a wrapper that counts its posts and fails a
// chosen one.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/data/dataset.h"

namespace lv::core::testing {

// Another dataset seen through this one, whose next post can be made to fail: before anything is
// written, or after the row was written (as a store may fail once the row is on disk, while it
// updates its index).
class FailingPostDataset : public data::Dataset {
  public:
    enum class Failure { None, BeforeWrite, AfterWrite };

    explicit FailingPostDataset(data::Dataset& inner) : Dataset(inner.name()), inner_(inner) {
        sync();
    }
    // `meanwhile` runs at that post first, as another program's work would.
    void failNextPost(Failure f, std::function<void()> meanwhile = {}) {
        failure_ = f;
        meanwhile_ = std::move(meanwhile);
    }
    // The posts asked of this dataset so far, failed ones included.
    int posts() const { return posts_; }

    void open() override {
        forward([&] { inner_.open(); });
    }
    void close() override {
        forward([&] { inner_.close(); });
    }
    void first() override {
        forward([&] { inner_.first(); });
    }
    void last() override {
        forward([&] { inner_.last(); });
    }
    void next() override {
        forward([&] { inner_.next(); });
    }
    void prior() override {
        forward([&] { inner_.prior(); });
    }
    bool eof() const override { return inner_.eof(); }
    bool bof() const override { return inner_.bof(); }
    bool isEmpty() const override { return inner_.isEmpty(); }
    std::int64_t recordCount() const override { return inner_.recordCount(); }
    std::int64_t recNo() const override { return inner_.recNo(); }
    data::Bookmark bookmark() const override { return inner_.bookmark(); }
    bool gotoBookmark(data::Bookmark b) override {
        const bool found = inner_.gotoBookmark(b);
        sync();
        return found;
    }
    void refresh() override {
        forward([&] { inner_.refresh(); });
    }
    const std::vector<data::FieldDef>& fieldDefs() const override { return inner_.fieldDefs(); }
    int fieldIndex(std::string_view name) const override { return inner_.fieldIndex(name); }
    data::Value value(int field) const override { return inner_.value(field); }
    void setValue(int field, const data::Value& v) override { inner_.setValue(field, v); }
    void edit() override {
        forward([&] { inner_.edit(); });
    }
    void append() override {
        forward([&] { inner_.append(); });
    }
    void insert() override {
        forward([&] { inner_.insert(); });
    }
    void post() override {
        ++posts_;
        const Failure f = std::exchange(failure_, Failure::None);
        if (const auto meanwhile = std::exchange(meanwhile_, {})) meanwhile();
        if (f == Failure::BeforeWrite) throw Error("Запись не удалась");
        forward([&] { inner_.post(); });
        if (f == Failure::AfterWrite) throw Error("Индекс не обновлён");
    }
    void cancel() override {
        forward([&] { inner_.cancel(); });
    }
    void deleteRecord() override {
        forward([&] { inner_.deleteRecord(); });
    }
    void setFilter(data::RecordFilter filter) override {
        forward([&] { inner_.setFilter(std::move(filter)); });
    }
    bool isFiltered() const override { return inner_.isFiltered(); }

  private:
    void sync() {
        if (state() != inner_.state()) setState(inner_.state());
    }
    template <class Call>
    void forward(Call call) {
        try {
            call();
        } catch (...) {
            sync();
            throw;
        }
        sync();
    }

    data::Dataset& inner_;
    Failure failure_ = Failure::None;
    std::function<void()> meanwhile_;
    int posts_ = 0;
};

}  // namespace lv::core::testing
