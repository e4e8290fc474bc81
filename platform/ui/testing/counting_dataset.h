#pragma once
// A dataset in front of another that counts the cursor moves made through it: each move reads
// a record, so the count shows how much of a table a grid has read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::ui::testing {

class CountingDataset : public data::Dataset, private data::DatasetObserver {
  public:
    explicit CountingDataset(data::Dataset& inner) : Dataset(inner.name()), inner_(inner) {
        connection_ = inner_.addObserver(this);
        setState(inner_.state());
    }

    // first, last, next, prior and gotoBookmark calls since the last resetMoves().
    std::int64_t moves() const { return moves_; }
    void resetMoves() { moves_ = 0; }

    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    void first() override { ++moves_, inner_.first(); }
    void last() override { ++moves_, inner_.last(); }
    void next() override { ++moves_, inner_.next(); }
    void prior() override { ++moves_, inner_.prior(); }
    bool eof() const override { return inner_.eof(); }
    bool bof() const override { return inner_.bof(); }
    bool isEmpty() const override { return inner_.isEmpty(); }
    std::int64_t recordCount() const override { return inner_.recordCount(); }
    std::int64_t recNo() const override { return inner_.recNo(); }
    data::Bookmark bookmark() const override { return inner_.bookmark(); }
    bool gotoBookmark(data::Bookmark b) override {
        ++moves_;
        return inner_.gotoBookmark(b);
    }
    void refresh() override { inner_.refresh(); }
    const std::vector<data::FieldDef>& fieldDefs() const override { return inner_.fieldDefs(); }
    int fieldIndex(std::string_view name) const override { return inner_.fieldIndex(name); }
    using Dataset::setValue;
    using Dataset::value;
    data::Value value(int field) const override { return inner_.value(field); }
    void setValue(int field, const data::Value& v) override { inner_.setValue(field, v); }
    void edit() override { inner_.edit(); }
    void append() override { inner_.append(); }
    void insert() override { inner_.insert(); }
    void post() override { inner_.post(); }
    void cancel() override { inner_.cancel(); }
    void deleteRecord() override { inner_.deleteRecord(); }
    void setFilter(data::RecordFilter filter) override { inner_.setFilter(std::move(filter)); }
    bool isFiltered() const override { return inner_.isFiltered(); }
    std::vector<std::string> indexNames() const override { return inner_.indexNames(); }
    void setIndexName(std::string_view name) override { inner_.setIndexName(name); }
    std::string indexName() const override { return inner_.indexName(); }

  private:
    // The inner dataset's events are this one's; its state is mirrored (setState tells).
    void datasetEvent(data::Dataset&, data::DatasetEvent ev) override {
        if (ev == data::DatasetEvent::StateChanged || ev == data::DatasetEvent::Closed) {
            setState(inner_.state());
        } else {
            notify(ev);
        }
    }

    data::Dataset& inner_;
    std::int64_t moves_ = 0;
    data::ObserverConnection connection_;
};

}  // namespace lv::ui::testing
