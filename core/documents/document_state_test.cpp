/*
 * Tests the document-state helpers against a real DOK table in a temporary workspace: the state
 * codes and how they are parsed, the sending mark, the wrap of the day's sequence number, and how
 * SetDocumentState and PostWithDaySequenceNumber write a row. The fixture creates the tables and
 * keeps DOK open for the whole test. It wraps DOK in a dataset whose next post can be made to fail
 * before or after the write, so the tests can check what is rolled back. Each test starts with
 * SPRMAIN.NDOK at 119, so the first number taken is 120 and the next one wraps to 1.
 */
#include "core/documents/document_state.h"

#include <gtest/gtest.h>

#include "core/documents/dataset_test_util.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "platform/base/prompt.h"

namespace lv::core {
namespace {

using testing::FailingPostDataset;

// The parser trims blanks, so " 1 " is Formed. Empty, blank, unknown, two-character and
// inner-blank codes all give nullopt rather than some default state.
TEST(DocumentState, CodesMarksAndConditions) {
    EXPECT_EQ(statusCode(DocStatus::Processed), "3");
    EXPECT_EQ(statusOf("6"), DocStatus::Bad);
    EXPECT_EQ(statusOf(" 1 "), DocStatus::Formed);
    for (const char* other : {"", " ", "8", "X", "11", "1 1"}) {
        EXPECT_EQ(statusOf(other), std::nullopt) << other;
    }
    EXPECT_TRUE(isStatus("4", DocStatus::Refused));
    EXPECT_FALSE(isStatus("4", DocStatus::Sent));
    EXPECT_EQ(statusCondition(DocStatus::Processed), "SOOB1='3'");
    EXPECT_TRUE(IsMarked("1"));
    EXPECT_FALSE(IsMarked(kMarkOff));
    EXPECT_FALSE(IsMarked(""));
    // The day's number wraps: 0 gives 1, 119 gives 120, and 120 starts again at 1.
    EXPECT_EQ(NextDaySequenceNumber(0), 1);
    EXPECT_EQ(NextDaySequenceNumber(119), 120);
    EXPECT_EQ(NextDaySequenceNumber(120), 1);
}

// A DOK table and the counter of the day's numbers, SPRMAIN.NDOK.
class DocumentRows : public ::testing::Test {
  protected:
    // Every test starts one below the wrap, so a first take yields 120 and a second take yields 1.
    DocumentRows() { setLast(119); }

    // SPRMAIN is opened only for this call and closed by the scope again, which the later checks
    // that SPRMAIN is closed rely on.
    void setLast(int n) {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setInteger("NDOK", n);
        dm.DSprMain.post();
    }
    int last() {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        return static_cast<int>(dm.DSprMain.integer("NDOK"));
    }
    // A new document row, being inserted.
    static void startDocument(data::Dataset& row) {
        row.append();
        row.setInteger("NPP", 7);
    }

    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
    // Members are initialised in declaration order, so this runs after dm exists and before
    // dokOpen; the tables exist and dm knows their paths before DOK is opened.
    bool tablesReady = [this] {
        createMissingTables(ws.layout, 1);
        dm.AssignTablePaths(ws.layout);
        return true;
    }();
    // doc wraps this same open dataset, so checks made through dm.DDok see what doc posted.
    data::OpenForScope dokOpen{dm.DDok};
    FailingPostDataset doc{dm.DDok};
};

TEST_F(DocumentRows, EachStateKeepsItsCompanionsConsistent) {
    struct Case {
        DocStatus to;
        bool keepsMark, keepsNumber, keepsRefusal;
    };
    // Only Formed keeps the mark; Imported, FromArchive and Bad clear the day's number; only
    // Refused keeps the refusal code.
    const Case cases[] = {
        {DocStatus::Imported, false, false, false}, {DocStatus::Formed, true, true, false},
        {DocStatus::Sent, false, true, false},      {DocStatus::Processed, false, true, false},
        {DocStatus::Refused, false, true, true},    {DocStatus::FromArchive, false, false, false},
        {DocStatus::Bad, false, false, false},      {DocStatus::PlannedCleanup, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(statusCode(c.to));
        startDocument(doc);
        doc.setText("POMETKA", "1");
        doc.setInteger("NPPFOR", 17);
        doc.setText("KODOTK", "A01");
        // Posting first gives each case a stored row with all three companion fields set.
        doc.post();
        const int postsBefore = doc.posts();
        // Whatever else the caller put in the row is written with the state, in one post.
        doc.edit();
        doc.setText("INFO1", "с состоянием");
        // The state change must write the pending INFO1 edit in the same single post and leave the
        // row out of edit mode.
        SetDocumentState(doc, c.to);
        EXPECT_EQ(doc.posts(), postsBefore + 1);
        EXPECT_FALSE(doc.isEditing());
        EXPECT_EQ(doc.text("SOOB1"), statusCode(c.to));
        EXPECT_EQ(doc.text("INFO1"), "с состоянием");
        EXPECT_EQ(IsMarked(doc.text("POMETKA")), c.keepsMark);
        // A cleared number reads back as 0 through integer().
        EXPECT_EQ(doc.integer("NPPFOR"), c.keepsNumber ? 17 : 0);
        EXPECT_EQ(doc.text("KODOTK"), c.keepsRefusal ? "A01" : "");
    }
    // None of these calls is given SPRMAIN, so the counter stays untouched.
    EXPECT_EQ(last(), 119);
}

TEST_F(DocumentRows, AFormedDocumentTakesTheDaysNumberAsAsked) {
    startDocument(doc);
    // The row has no number yet, so TakeWhenMissing takes 119+1=120 and returns it.
    EXPECT_EQ(SetDocumentState(doc, DocStatus::Formed, DaySequence::TakeWhenMissing, dm.DSprMain),
              120);
    // It has one now: the editor's save keeps it, the full check takes a new one every time.
    EXPECT_EQ(SetDocumentState(doc, DocStatus::Formed, DaySequence::TakeWhenMissing, dm.DSprMain),
              0);
    EXPECT_EQ(dm.DDok.integer("NPPFOR"), 120);
    // TakeNew ignores the 120 already in the row and takes the next number, which wraps to 1. Keep
    // returns 0 and leaves the 1 in place.
    EXPECT_EQ(SetDocumentState(doc, DocStatus::Formed, DaySequence::TakeNew, dm.DSprMain), 1);
    EXPECT_EQ(SetDocumentState(doc, DocStatus::Formed, DaySequence::Keep, dm.DSprMain), 0);
    EXPECT_EQ(dm.DDok.integer("NPPFOR"), 1);
    // Only a formed document takes one.
    EXPECT_EQ(SetDocumentState(doc, DocStatus::Bad, DaySequence::TakeNew, dm.DSprMain), 0);
    EXPECT_TRUE(dm.DDok.isNull("NPPFOR"));
    EXPECT_EQ(last(), 1);
    // The calls open SPRMAIN themselves and close it again.
    EXPECT_FALSE(dm.DSprMain.isOpen());
}

TEST_F(DocumentRows, AStateThatCannotBeWrittenLeavesTheRowAsItWas) {
    startDocument(doc);
    doc.setText("POMETKA", "1");
    doc.post();
    doc.edit();
    doc.setText("INFO1", "не записано");
    // BeforeWrite makes the post fail with nothing written, so after the refresh the stored row
    // must be unchanged: no state, no INFO1, and the mark still set.
    doc.failNextPost(FailingPostDataset::Failure::BeforeWrite);
    EXPECT_THROW(SetDocumentState(doc, DocStatus::Bad), Error);
    // Even when the post fails, the edit is cancelled.
    EXPECT_FALSE(doc.isEditing());
    dm.DDok.refresh();
    EXPECT_TRUE(dm.DDok.isNull("SOOB1"));
    EXPECT_TRUE(dm.DDok.isNull("INFO1"));
    EXPECT_TRUE(IsMarked(dm.DDok.text("POMETKA")));
}

TEST_F(DocumentRows, TheDaysNumberIsTakenWithTheRow) {
    startDocument(doc);
    // The number is taken and the new row posted together; the return value is the number written.
    EXPECT_EQ(PostWithDaySequenceNumber(doc, dm.DSprMain), 120);
    EXPECT_EQ(dm.DDok.integer("NPPFOR"), 120);
    // After 120 the day starts again at 1; a row being edited takes one too.
    EXPECT_EQ(PostWithDaySequenceNumber(doc, dm.DSprMain), 1);
    EXPECT_EQ(dm.DDok.integer("NPPFOR"), 1);
    EXPECT_EQ(last(), 1);
    EXPECT_FALSE(dm.DSprMain.isOpen());
    // The second call posted the same row again, not a new one.
    EXPECT_EQ(dm.DDok.recordCount(), 1);
}

TEST_F(DocumentRows, AFailedWriteGivesTheDaysNumberBack) {
    using Failure = FailingPostDataset::Failure;
    // A new row that is not written, then an edit that is not written.
    startDocument(doc);
    // A new row that fails before the write must return the counter to 119 and leave no row
    // behind.
    doc.failNextPost(Failure::BeforeWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, dm.DSprMain), Error);
    EXPECT_EQ(last(), 119);
    EXPECT_EQ(dm.DDok.recordCount(), 0);
    startDocument(doc);
    ASSERT_EQ(PostWithDaySequenceNumber(doc, dm.DSprMain), 120);
    // An edit that fails before the write also gives its number back (counter back at 120), and
    // the stored row keeps its 120.
    doc.failNextPost(Failure::BeforeWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, dm.DSprMain), Error);
    EXPECT_EQ(last(), 120);
    dm.DDok.refresh();
    EXPECT_EQ(dm.DDok.integer("NPPFOR"), 120);
    EXPECT_FALSE(doc.isEditing());

    // Written, then an error: the row carries the number, which stays taken, so that the next
    // document cannot get it again.
    doc.failNextPost(Failure::AfterWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, dm.DSprMain), Error);
    EXPECT_EQ(last(), 1);
    startDocument(doc);
    doc.failNextPost(Failure::AfterWrite);
    EXPECT_THROW(PostWithDaySequenceNumber(doc, dm.DSprMain), Error);
    EXPECT_EQ(last(), 2);
    EXPECT_EQ(PostWithDaySequenceNumber(doc, dm.DSprMain), 3);
}

TEST_F(DocumentRows, ADaysNumberTakenMeanwhileIsNotGivenBack) {
    // Another program takes the next number (1 after our 120) while our row fails: theirs stays.
    startDocument(doc);
    // The callback runs during the failing post and moves the counter through a second handle on
    // the same file, as another program would.
    doc.failNextPost(FailingPostDataset::Failure::BeforeWrite, [&] {
        xbase::DbfTable other(dm.DSprMain.path());
        other.open();
        other.first();
        other.edit();
        other.setInteger("NDOK", 1);
        other.post();
    });
    EXPECT_THROW(PostWithDaySequenceNumber(doc, dm.DSprMain), Error);
    // The counter no longer holds the number this call took, so it is not set back to 119.
    EXPECT_EQ(last(), 1);
}

}  // namespace
}  // namespace lv::core
