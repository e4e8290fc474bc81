#pragma once
// A dataset in front of another: every call goes through to the inner dataset, whose state this
// one mirrors and whose events it passes on. Test doubles derive from it and override only the
// calls they watch or spoil.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::data::testing {

class ForwardingDataset : public Dataset, private DatasetObserver {
  public:
    explicit ForwardingDataset(Dataset& inner) : Dataset(inner.name()), inner_(inner) {
        connection_ = inner_.addObserver(this);
        setState(inner_.state());
    }

    void open() override { inner_.open(); }
    void close() override { inner_.close(); }
    void first() override { inner_.first(); }
    void last() override { inner_.last(); }
    void next() override { inner_.next(); }
    void prior() override { inner_.prior(); }
    bool eof() const override { return inner_.eof(); }
    bool bof() const override { return inner_.bof(); }
    bool isEmpty() const override { return inner_.isEmpty(); }
    std::int64_t recordCount() const override { return inner_.recordCount(); }
    std::int64_t recNo() const override { return inner_.recNo(); }
    Bookmark bookmark() const override { return inner_.bookmark(); }
    bool gotoBookmark(Bookmark b) override { return inner_.gotoBookmark(b); }
    void refresh() override { inner_.refresh(); }
    const std::vector<FieldDef>& fieldDefs() const override { return inner_.fieldDefs(); }
    int fieldIndex(std::string_view name) const override { return inner_.fieldIndex(name); }
    using Dataset::setValue;
    using Dataset::value;
    Value value(int field) const override { return inner_.value(field); }
    void setValue(int field, const Value& v) override { inner_.setValue(field, v); }
    void edit() override { inner_.edit(); }
    void append() override { inner_.append(); }
    void insert() override { inner_.insert(); }
    void post() override { inner_.post(); }
    void cancel() override { inner_.cancel(); }
    void deleteRecord() override { inner_.deleteRecord(); }
    void setFilter(RecordFilter filter) override { inner_.setFilter(std::move(filter)); }
    bool isFiltered() const override { return inner_.isFiltered(); }
    std::vector<std::string> indexNames() const override { return inner_.indexNames(); }
    void setIndexName(std::string_view name) override { inner_.setIndexName(name); }
    std::optional<double> orderFraction() override { return inner_.orderFraction(); }
    bool moveToFraction(double f) override { return inner_.moveToFraction(f); }
    std::string indexName() const override { return inner_.indexName(); }

  protected:
    Dataset& inner() { return inner_; }

  private:
    // The inner dataset's events are this one's; its state is mirrored (setState tells).
    void datasetEvent(Dataset&, DatasetEvent ev) override {
        if (ev == DatasetEvent::StateChanged || ev == DatasetEvent::Closed) {
            setState(inner_.state());
        } else {
            notify(ev);
        }
    }

    Dataset& inner_;
    ObserverConnection connection_;
};

}  // namespace lv::data::testing
