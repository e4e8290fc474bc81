// The reception as the program wires it: a free-form document from the bank is saved where the
// user points the real save dialog, under the base name the dialog offers.
#include "app/reception_wiring.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>
#include <map>
#include <vector>

#include "exchange/keys/crypto_test_util.h"
#include "exchange/testing/reception_fixture.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using exchange::testing::writeBankFile;

// Reuses the reception workspace's ws, dm, prompt and summary members unchanged.
class ReceptionWiring : public exchange::testing::ReceptionWorkspace {};

TEST_F(ReceptionWiring, AFreeFormDocumentIsSavedThroughTheSaveDialogOrDeclined) {
    const auto& medium = exchange::testing::sharedMedium();
    // The key globals come from the shared test medium and stay set only while this scope object
    // lives.
    exchange::testing::KeyGlobalsScope keys(
        exchange::testing::keyGlobalsOf(medium.request, medium.keys));
    const fs::path priem = ws.layout.priemDir;
    // Document 5 offers "../../список.txt", but the dialog is expected to offer only its base name
    // "список.txt"; document 6 is the one whose dialog is cancelled.
    writeBankFile(priem / "00420005.k83", "список", "REESTR", "../../список.txt", "5");
    writeBankFile(priem / "00420006.k83", "нет", "REESTR", "отказ.txt", "6");
    TempDir out;
    std::vector<std::string> titles;
    std::vector<std::string> offered;
    // The first dialog is answered with a file typed into it, the second is cancelled.
    const auto note = [&](QFileDialog* dialog) {
        titles.push_back(dialog->windowTitle().toStdString());
        // QFileDialog's own name field; when it is not found an empty name is recorded, so the
        // check of offered names fails instead of the test crashing.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        offered.push_back(name != nullptr ? name->text().toStdString() : std::string());
    };
    lv::ui::testing::onNextFileDialog("SD", [&](QFileDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        note(dialog);
        // The second handler is registered before the name is typed, so it is already in place
        // when the reception opens the next dialog.
        lv::ui::testing::onNextFileDialog("SD", [&](QFileDialog* second) {
            ASSERT_NE(second, nullptr);
            note(second);
            second->reject();
        });
        lv::ui::testing::typeFileName(dialog, QString::fromStdString((out / "saved.txt").string()));
    });
    QWidget parent;
    runReceptionCheck(&parent, dm, prompt, summary);

    // The saved file holds the document's body text, not the name it came under.
    EXPECT_EQ(readFile(out / "saved.txt"), "список");
    EXPECT_EQ(offered, (std::vector<std::string>{"список.txt", "отказ.txt"}));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Сохранить файл - список.txt [Примечание]?");
    std::map<std::int64_t, std::string> states;
    data::OpenForScope open(dm.dFreeDocsFromBank);
    for (dm.dFreeDocsFromBank.first(); !dm.dFreeDocsFromBank.eof(); dm.dFreeDocsFromBank.next())
        states[dm.dFreeDocsFromBank.integer("NPPFOR")] = dm.dFreeDocsFromBank.text("SOOB1");
    // States keyed by NPPFOR, the numbers "5" and "6" given to the files: "3" for the saved
    // document, "4" for the declined one.
    EXPECT_EQ(states, (std::map<std::int64_t, std::string>{{5, "3"}, {6, "4"}}));
}

}  // namespace
}  // namespace lv::app
