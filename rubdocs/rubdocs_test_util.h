#pragma once
// A workspace for the tests of the ruble documents: every table created as the start-up creates
// it, the data module bound to them, the client's requisites filled in, and helpers to write the
// rows a test needs.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.h"

#include "core/data_module.h"
#include "core/table_creation.h"
#include "core/workspace_test_util.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs::testing {

// The client of the tests: a real settlement account at a bank whose BIC ends in 746.
inline constexpr const char* kClientAccount = "40602810700000000025";
inline constexpr const char* kClientBic = "049805746";
inline constexpr const char* kClientName =
    "Общество с ограниченной ответственностью \"Ромашка и партнёры\" (Тверь)";

struct DocWorkspace {
    DocWorkspace() {
        core::createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setText("INNPL", "7707083893");
        dm.DSprMain.setText("PLAT1", kClientName);
        dm.DSprMain.setText("NSCHPL", kClientAccount);
        dm.DSprMain.setText("MFOPL", kClientBic);
        dm.DSprMain.setText("BANKPL", "Тверской банк");
        dm.DSprMain.setText("KSRPL", "30101810800000000746");
        dm.DSprMain.setText("GORPL", "Тверь");
        dm.DSprMain.setInteger("NPP", 41);
        dm.DSprMain.post();
    }

    // Appends a row to the table, filled by `fill` while the row is being inserted.
    template <class Fill>
    static void appendRow(data::Dataset& ds, Fill&& fill) {
        data::OpenForScope open(ds);
        ds.append();
        fill(ds);
        ds.post();
    }

    void addBank(const std::string& bic, const std::string& real = {},
                 const std::string& name = "Банк получателя") {
        appendRow(dm.DBank, [&](data::Dataset& b) {
            b.setText("MFOPL", bic);
            b.setText("REAL", real);
            b.setText("BANKPL", name);
            b.setText("BANKPL1", "филиал");
            b.setText("KSRPL", "30101810400000000225");
            b.setText("GORPL", "Москва");
            b.setText("REGIONPL", "Московская обл.");
        });
    }

    const std::filesystem::path& basesDir() const { return ws.layout.basesDir; }

    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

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
};

}  // namespace lv::rubdocs::testing
