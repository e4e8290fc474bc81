#include "platform/data/dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/register.h"

namespace lv::data {
namespace {

// A register of rows N=1..count in memory.
std::unique_ptr<Register> numbers(int count) {
    std::string rows;
    for (int i = 1; i <= count; ++i) rows += "<ROW N=\"" + std::to_string(i) + "\"/>";
    auto r = std::make_unique<Register>();
    r->loadFromBytes(
        "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>" +
        rows + "</ROWDATA></DATAPACKET>");
    return r;
}

struct EventLog : DatasetObserver {
    std::vector<DatasetEvent> events;
    void datasetEvent(Dataset&, DatasetEvent ev) override { events.push_back(ev); }
};

TEST(ObserverConnection, RemovesTheObserverWhenItGoesAndOutlivesTheDatasetHarmlessly) {
    auto ds = numbers(3);
    EventLog log;
    {
        ObserverConnection c = ds->addObserver(&log);
        EXPECT_TRUE(c.connected());
        ds->next();
        ObserverConnection moved = std::move(c);
        EXPECT_FALSE(c.connected());
        EXPECT_TRUE(moved.connected());
        ds->next();
    }
    ds->first();
    EXPECT_EQ(log.events,
              (std::vector<DatasetEvent>{DatasetEvent::Scrolled, DatasetEvent::Scrolled}));

    ObserverConnection left = ds->addObserver(&log);
    ds.reset();
    EXPECT_FALSE(left.connected());
    left.disconnect();  // the dataset is gone: nothing to do, nothing touched
}

TEST(ObserverConnection, AnObserverMayDisconnectWhileBeingTold) {
    auto ds = numbers(2);
    struct Once : DatasetObserver {
        ObserverConnection conn;
        int heard = 0;
        void datasetEvent(Dataset&, DatasetEvent) override {
            ++heard;
            conn.disconnect();
        }
    } once;
    EventLog after;
    once.conn = ds->addObserver(&once);
    ObserverConnection c = ds->addObserver(&after);
    ds->next();
    ds->prior();
    EXPECT_EQ(once.heard, 1);
    EXPECT_EQ(after.events.size(), 2u);
}

TEST(ReadAside, ComesBackSilentlyOrSaysScrolledWhenTheRecordIsGone) {
    auto ds = numbers(5);
    ds->next();  // on N=2
    EventLog log;
    ObserverConnection c = ds->addObserver(&log);
    {
        ReadAside aside(*ds);
        ds->last();
        ds->prior();
        EXPECT_EQ(ds->integer("N"), 4);
        EXPECT_TRUE(aside.comeBack());
    }
    EXPECT_EQ(ds->integer("N"), 2);
    {
        ReadAside aside(*ds);
        ds->first();
    }  // left without comeBack(): the destructor returns
    EXPECT_EQ(ds->integer("N"), 2);
    EXPECT_TRUE(log.events.empty());

    // A loop to the end that lets a reader in between its steps still ends.
    int steps = 0;
    ds->first();
    while (!ds->eof() && steps < 10) {
        ds->next();
        {
            ReadAside aside(*ds);
            ds->first();
            ds->moveBy(2);
        }
        ++steps;
    }
    EXPECT_EQ(steps, 5);  // four moves and the one that ran off the end
    EXPECT_TRUE(ds->eof());
    ds->first();
    {
        ReadAside aside(*ds);
        ds->last();
    }
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->integer("N"), 1);
    ds->next();
    log.events.clear();

    // The starting record is filtered out while reading aside.
    {
        ReadAside aside(*ds);
        ds->setFilter([](const Dataset& d) { return d.integer("N") != 2; });
        log.events.clear();
        ds->last();
        EXPECT_FALSE(aside.comeBack());
    }
    EXPECT_EQ(ds->integer("N"), 5);
    EXPECT_EQ(log.events, std::vector<DatasetEvent>{DatasetEvent::Scrolled});
    ds->first();  // scroll events are heard again after the scope
    EXPECT_EQ(log.events.size(), 2u);
}

}  // namespace
}  // namespace lv::data
