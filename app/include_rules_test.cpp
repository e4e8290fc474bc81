// The layers of the source tree, checked on every #include "...", every #include <Q...> and
// every #include <...> of the tree's own folders in every source file: dependencies point down
// only (forms -> logic -> platform), the subsystems in the order they are built on each other,
// logic without Qt, the crypto library on its own, test helpers only in tests and tools. Every
// source file of the tree is read, or the test fails. A rule broken once is soon broken
// everywhere, so it is a test, not a review remark.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/testing/build_paths.h"

namespace {

namespace fs = std::filesystem;

// The top folder of a path inside the source tree ("platform/xbase", "core", "core/forms").
struct Unit {
    std::string top;      // "platform", "core", "rubdocs", ...
    std::string sub;      // "xbase" for platform/xbase, "forms" for core/forms, "" otherwise
    bool form = false;    // a window: in the forms/ of a subsystem or of one of its job folders
    bool test = false;    // *_test.cpp
    bool helper = false;  // a test helper: under a testing/ folder or *_test_util.h
};

// The folders of the tree that hold its sources, every one of them scanned.
const std::vector<std::string>& sourceFolders() {
    static const std::vector<std::string> tops = {"platform", "cryptolib", "core",     "rubdocs",
                                                  "exchange", "currency",  "app",      "plugins",
                                                  "tools",    "bench",     "resources"};
    return tops;
}

bool isTestHelper(const std::string& rel) {
    return rel.find("/testing/") != std::string::npos || rel.starts_with("testing/") ||
           rel.ends_with("_test_util.h");
}

Unit unitOf(const std::string& rel) {
    Unit u;
    const auto slash = rel.find('/');
    u.top = rel.substr(0, slash);
    if (slash != std::string::npos) {
        const auto rest = rel.substr(slash + 1);
        const auto slash2 = rest.find('/');
        if (slash2 != std::string::npos) u.sub = rest.substr(0, slash2);
        // The report templates' model and expressions are logic without Qt under the Qt layer.
        if (u.top == "platform" && rest.starts_with("report/model/")) u.sub = "report/model";
        u.form = u.top != "platform" &&
                 (u.sub == "forms" || rest.substr(u.sub.size()).starts_with("/forms/"));
    }
    u.test = rel.ends_with("_test.cpp");
    u.helper = isTestHelper(rel);
    return u;
}

// Subsystems in the order each may build on the ones before it.
int subsystemRank(const std::string& top) {
    static const std::vector<std::string> order = {"platform", "cryptolib", "core",
                                                   "rubdocs",  "exchange",  "currency"};
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == top) return static_cast<int>(i);
    return -1;
}

bool qtAllowed(const Unit& u) {
    if (u.top == "app" || u.top == "tools" || u.top == "bench" || u.top == "resources") return true;
    if (u.top == "platform") return u.sub == "ui" || u.sub == "report";
    return u.form;
}

// The folders of a subsystem named by their jobs, and for each the folders of the same subsystem
// it may include. The test helpers' testing/ and the one forms/ of the exchange and of the core
// keep to the rules of the whole tree; a test may reach across the folders of its subsystem, as
// one test follows a document through several jobs. In rubdocs/ and currency/ each job folder
// keeps its windows in a forms/ of its own, and those windows stand on each other in the order of
// their folders.
struct JobFolder {
    std::string top;
    std::string sub;
    std::vector<std::string> standsOn;
};

const std::vector<JobFolder>& jobFolders() {
    static const std::vector<JobFolder> folders = {
        // The exchange: the interfaces it runs behind (the transport, the window) and the keys at
        // the bottom; packets are built and read with the keys; a transport only moves files;
        // the session sends and the reception takes in, neither knowing the other.
        {"exchange", "interfaces", {}},
        {"exchange", "keys", {}},
        {"exchange", "packets", {"keys"}},
        {"exchange", "transport", {"interfaces"}},
        {"exchange", "session", {"interfaces", "keys", "packets", "transport"}},
        {"exchange", "reception", {"interfaces", "keys", "packets"}},
        // The core: the settings and the text helpers at the bottom, the documents' fields and
        // words on the text, the tables on all three; the archive and the users table on the
        // tables, neither on the other; the start-up on the users table (the first login); the
        // main window's commands on everything.
        {"core", "settings", {}},
        {"core", "text", {}},
        {"core", "documents", {"text"}},
        {"core", "storage", {"settings", "text", "documents"}},
        {"core", "archive", {"settings", "text", "documents", "storage"}},
        {"core", "users", {"settings", "text", "documents", "storage"}},
        {"core", "startup", {"settings", "text", "documents", "storage", "users"}},
        {"core",
         "menus",
         {"settings", "text", "documents", "storage", "archive", "users", "startup"}},
        // The ruble documents: the directories at the bottom (with the fields' text and the
        // requisites they check: the account key, the INN); the payment order (its value, row,
        // rules, full check and editor) on them; the lists of documents and the 1C exchange on
        // the order; the own-documents book on the lists (its window is the lists' window). The
        // import from a DBF table and the letters stand on none of them.
        {"rubdocs", "directories", {}},
        {"rubdocs", "orders", {"directories"}},
        {"rubdocs", "lists", {"directories", "orders"}},
        {"rubdocs", "exchange1c", {"directories", "orders"}},
        {"rubdocs", "import", {}},
        {"rubdocs", "selfdocs", {"directories", "orders", "lists"}},
        {"rubdocs", "letters", {}},
        // The currency documents: the currency-control register (its typed documents and their
        // dialogs) at the bottom; the documents from the bank and the free-form documents to the
        // bank keep their files in its register; the currency payment orders and the salary
        // cards stand on none of them.
        {"currency", "control", {}},
        {"currency", "orders", {}},
        {"currency", "frombank", {"control"}},
        {"currency", "freedocs", {"control"}},
        {"currency", "cards", {}},
    };
    return folders;
}

const JobFolder* jobFolderOf(const Unit& u) {
    for (const auto& f : jobFolders())
        if (f.top == u.top && f.sub == u.sub) return &f;
    return nullptr;
}

// The subsystems whose windows sit in the forms/ of their job folders, not in one forms/.
bool windowsInJobFolders(const std::string& top) {
    return top == "rubdocs" || top == "currency";
}

// A unit lying loose in a subsystem that sorts its units into job folders, or in a folder of it
// that is not one of them.
bool outsideTheJobFolders(const Unit& u) {
    const auto& all = jobFolders();
    if (std::none_of(all.begin(), all.end(), [&](const JobFolder& f) { return f.top == u.top; }))
        return false;
    if (u.sub == "testing") return false;
    if (u.sub == "forms") return windowsInJobFolders(u.top);
    return jobFolderOf(u) == nullptr;
}

// The folders of plugins/ that are not a plug-in: the C interface, the helpers every plug-in and
// the host's tests share, and the libraries a plug-in shares with the program.
bool isPluginFolder(const std::string& sub) {
    return !sub.empty() && sub != "include" && sub != "common" && sub != "salarylist";
}

// The reason the edge from `from` to the included file is forbidden, or "".
std::string violation(const Unit& from, const std::string& included, bool isQt) {
    if (isQt) return qtAllowed(from) ? "" : "Qt in a logic unit";
    const Unit to = unitOf(included);
    // Benchmarks measure with the tests' fixtures; the program never carries them.
    if (to.helper && !from.test && !from.helper && from.top != "tools" && from.top != "bench")
        return "a test helper in the program";
    // A plug-in is a deliverable of its own: nothing outside its folder takes its sources. What
    // it shares with the program is the C interface, the plug-ins' common helpers, or a library
    // of its own beside them (the salary-list check).
    if (to.top == "plugins" && isPluginFolder(to.sub) &&
        !(from.top == "plugins" && from.sub == to.sub)) {
        return "a plug-in's own source from outside it";
    }
    // The program's pictures and embedded files: the bottom, standing on nothing of the tree.
    if (from.top == "resources") return to.top == "resources" ? "" : "resources on the program";
    // Benchmarks may measure the program block; a tool is a program of its own.
    if (from.top == "app" || from.top == "bench") return "";
    if (from.top == "tools") return to.top == "app" ? "the program block from a tool" : "";
    if (to.top == "app" || to.top == "tools" || to.top == "bench")
        return "a program from a library";
    if (from.top == "cryptolib") {
        // A separate shared library: it stands on libgcrypt alone.
        return to.top == "cryptolib" ? "" : "the crypto library depends on the program";
    }
    if (from.top == "platform" && to.top != "platform") return "platform on a subsystem";
    const int rf = subsystemRank(from.top);
    const int rt = subsystemRank(to.top);
    if (rf >= 0 && rt > rf) return "a subsystem on a later one";
    if (to.form && !from.form && !from.test) return "logic on a form";
    if (to.top == "platform" && (to.sub == "ui" || to.sub == "report") && !qtAllowed(from) &&
        !from.test) {
        return "logic on the Qt layer";
    }
    if (from.top == "platform" && from.sub != to.sub && !from.test) {
        // Platform units: base under everything, data under xbase; the Qt layers on top, the
        // reports (their preview a window) above the data-aware widgets.
        static const std::vector<std::string> lower = {"base",  "xml",          "zip", "data",
                                                       "xbase", "report/model", "ui",  "report"};
        auto rank = [&](const std::string& s) {
            for (std::size_t i = 0; i < lower.size(); ++i)
                if (lower[i] == s) return static_cast<int>(i);
            return -1;
        };
        if (rank(to.sub) > rank(from.sub)) return "a platform unit on a higher one";
    }
    // A window may use the logic of every job folder of its subsystem (the windows of the
    // exchange and of the core in their one forms/ do); windows on windows keep the order.
    if (from.top == to.top && from.sub != to.sub && !from.test && !(from.form && !to.form)) {
        const JobFolder* f = jobFolderOf(from);
        if (f && jobFolderOf(to) &&
            std::find(f->standsOn.begin(), f->standsOn.end(), to.sub) == f->standsOn.end()) {
            return "a job folder on one it does not stand on";
        }
    }
    return "";
}

// A path of the tree's own folders ("core/storage/data_module.h"), however it is included.
bool ownPath(const std::string& target) {
    const auto slash = target.find('/');
    if (slash == std::string::npos) return false;
    const std::string top = target.substr(0, slash);
    const auto& tops = sourceFolders();
    return std::find(tops.begin(), tops.end(), top) != tops.end();
}

// The source files (.cpp, .h) anywhere in the tree but its build folders and hidden ones.
std::size_t sourceFilesOfTheTree(const fs::path& root) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && it.depth() == 0 &&
            (name.starts_with("build") || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const auto ext = it->path().extension();
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h") &&
            rel.find("/testdata/") == std::string::npos) {
            ++n;
        }
    }
    return n;
}

struct Scan {
    std::vector<std::string> found;
    std::size_t files = 0;
};

Scan findViolations(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    Scan scan;
    std::vector<std::string>& found = scan.found;
    for (const std::string& top : sourceFolders()) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            if (!e.is_regular_file()) continue;
            const auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel.find("/testdata/") != std::string::npos) continue;
            const Unit from = unitOf(rel);
            ++scan.files;
            if (outsideTheJobFolders(from)) found.push_back(rel + ": outside the job folders");
            std::ifstream in(e.path());
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string target = m[2];
                const bool isQt = m[1] == "<" && target.size() > 1 && target[0] == 'Q' &&
                                  (std::isupper(static_cast<unsigned char>(target[1])) ||
                                   target.starts_with("Qt"));
                if (m[1] == "<" && !isQt && !ownPath(target)) continue;
                const std::string why = violation(from, target, isQt);
                if (!why.empty())
                    found.push_back(rel + ":" + std::to_string(n) + ": " + target + " (" + why +
                                    ")");
            }
        }
    }
    return scan;
}

TEST(IncludeRules, EdgeCasesOfTheRules) {
    struct Case {
        const char* from;
        const char* to;
        bool qt;
        bool forbidden;
    } cases[] = {
        {"platform/xbase/cdx.cpp", "core/storage/data_module.h", false, true},
        {"platform/xbase/cdx.cpp", "platform/base/fileio.h", false, false},
        {"platform/base/ini.cpp", "platform/xbase/dbf_table.h", false, true},
        {"platform/base/ini.cpp", "QString", true, true},
        {"platform/ui/gauge.cpp", "QWidget", true, false},
        {"core/startup/new_day.cpp", "QFile", true, true},
        {"core/startup/new_day.cpp", "core/forms/status_form.h", false, true},
        {"core/startup/new_day.cpp", "rubdocs/orders/payment_document.h", false, true},
        {"core/startup/new_day.cpp", "platform/ui/qt_text.h", false, true},
        {"core/forms/start_form.cpp", "QMenu", true, false},
        {"core/forms/start_form.cpp", "platform/ui/qt_text.h", false, false},
        {"rubdocs/orders/payment_document.cpp", "core/storage/data_module.h", false, false},
        {"rubdocs/lists/forms/doc_list_window.cpp", "app/program_block.h", false, true},
        {"core/forms/start_form_form_test.cpp", "core/forms/start_form.h", false, false},
        {"cryptolib/exports.cpp", "platform/base/hash.h", false, true},
        {"exchange/session/session.cpp", "cryptolib/exports.h", false, false},
        {"app/main.cpp", "core/forms/start_form.h", false, false},
        {"app/main.cpp", "QApplication", true, false},
        {"core/documents/report_functions.cpp", "platform/report/model/expression.h", false, false},
        {"core/documents/report_functions.cpp", "platform/report/report.h", false, true},
        {"platform/report/model/expression.cpp", "QString", true, true},
        {"platform/report/model/expression.cpp", "platform/report/report.h", false, true},
        {"platform/report/report.cpp", "platform/report/model/expression.h", false, false},
        // The Qt layers in one direction: reports above the data-aware widgets.
        {"platform/report/report_preview.cpp", "platform/ui/qt_text.h", false, false},
        {"platform/ui/dataset_grid.cpp", "platform/report/report.h", false, true},
        // Test helpers: in tests, in other helpers, in tools and benchmarks; never in the
        // program.
        {"exchange/reception/reception.cpp", "exchange/testing/bank_simulator.h", false, true},
        {"core/startup/startup.cpp", "core/startup/workspace_test_util.h", false, true},
        {"exchange/reception/reception_test.cpp", "exchange/testing/reception_fixture.h", false,
         false},
        {"exchange/testing/bank_simulator.cpp", "exchange/testing/test_key_medium.h", false, false},
        {"exchange/keys/crypto_test_util.h", "exchange/testing/bank_simulator.h", false, false},
        {"tools/demo_workspace_main.cpp", "exchange/testing/test_key_medium.h", false, false},
        {"bench/xbase_bench.cpp", "platform/xbase/xbase_test_util.h", false, false},
        // Tools and benchmarks stand above everything but the program block.
        {"tools/bank_simulator_main.cpp", "app/program_block.h", false, true},
        {"bench/list_bench.cpp", "rubdocs/lists/document_list_ops.h", false, false},
        {"core/startup/startup.cpp", "bench/dok_rows.h", false, true},
        {"bench/startup_bench.cpp", "app/startup_seams.h", false, false},
        // A plug-in's sources stay inside it; the program and the plug-in share libraries.
        {"currency/cards/card_lists.cpp", "plugins/payroster/payroster.h", false, true},
        {"app/main.cpp", "plugins/tillbook/tillbook.h", false, true},
        {"plugins/tillbook/tillbook.cpp", "plugins/payroster/payroster.h", false, true},
        {"plugins/payroster/payroster.cpp", "plugins/salarylist/salary_list_check.h", false, false},
        {"currency/cards/card_lists.cpp", "plugins/salarylist/salary_list_check.h", false, false},
        {"currency/freedocs/plugin_host.cpp", "plugins/include/lv_plugin_api.h", false, false},
        {"plugins/payroster/payroster_test.cpp", "plugins/common/plugin_test_host.h", false, false},
        // The resources under everything.
        {"core/storage/templates.cpp", "resources/embedded_templates.h", false, false},
        {"resources/resources.cpp", "core/storage/templates.h", false, true},
        {"resources/resources.cpp", "QFile", true, false},
        // The exchange's job folders: each on the ones below it only.
        {"exchange/keys/key_medium.cpp", "exchange/packets/transport_file.h", false, true},
        {"exchange/packets/payment_packet.cpp", "exchange/keys/document_protection.h", false,
         false},
        {"exchange/packets/answer_parsers.cpp", "exchange/reception/reception_log.h", false, true},
        {"exchange/transport/ftp_session_transport.h", "exchange/session/session_record.h", false,
         true},
        {"exchange/transport/mailer_transport.h", "exchange/interfaces/session_transport.h", false,
         false},
        {"exchange/session/session.cpp", "exchange/reception/reception_log.h", false, true},
        {"exchange/reception/reception.cpp", "exchange/session/session_files.h", false, true},
        {"exchange/reception/registration.h", "exchange/interfaces/session_summary.h", false,
         false},
        {"exchange/interfaces/session_summary.h", "exchange/keys/key_medium.h", false, true},
        // A test follows a document through several jobs; the forms stand on all of them.
        {"exchange/session/payment_order_exchange_test.cpp", "exchange/reception/bank_documents.h",
         false, false},
        {"exchange/forms/priem_form.cpp", "exchange/session/session_results.h", false, false},
        // The core's job folders.
        {"core/settings/settings.cpp", "core/storage/table_maintenance.h", false, true},
        {"core/storage/table_maintenance.cpp", "core/settings/settings.h", false, false},
        {"core/text/text_document.cpp", "core/documents/dok_fields.h", false, true},
        {"core/documents/report_functions.cpp", "core/storage/data_module.h", false, true},
        {"core/storage/data_module.cpp", "core/documents/report_functions.h", false, false},
        {"core/storage/data_module.cpp", "core/archive/backup.h", false, true},
        {"core/startup/startup.cpp", "core/menus/main_menus.h", false, true},
        {"core/startup/new_day.cpp", "core/archive/backup.h", false, true},
        {"core/archive/restore.cpp", "core/startup/startup.h", false, true},
        {"core/menus/main_menus_commands.h", "core/startup/startup.h", false, false},
        // The job folders of the ruble documents.
        {"rubdocs/orders/payment_order_rules.cpp", "rubdocs/directories/partner_directory.h", false,
         false},
        {"rubdocs/directories/partner_directory.cpp", "rubdocs/orders/payment_order.h", false,
         true},
        {"rubdocs/lists/document_list_ops.cpp", "rubdocs/orders/payment_order_editor.h", false,
         false},
        {"rubdocs/orders/payment_order_editor.cpp", "rubdocs/lists/document_list.h", false, true},
        {"rubdocs/exchange1c/exchange1c_load.cpp", "rubdocs/orders/payment_order.h", false, false},
        {"rubdocs/exchange1c/exchange1c_export.cpp", "rubdocs/lists/document_list.h", false, true},
        {"rubdocs/selfdocs/self_doc_editor.cpp", "rubdocs/orders/payment_order_editor.h", false,
         false},
        {"rubdocs/import/dbf_import.cpp", "rubdocs/exchange1c/exchange1c_load.h", false, true},
        {"rubdocs/letters/letter_editor.cpp", "rubdocs/orders/payment_order.h", false, true},
        {"rubdocs/lists/archive_transfer.cpp", "rubdocs/selfdocs/self_doc_book.h", false, true},
        // Their windows: Qt in forms/ of a job folder only; a window on the logic of any folder,
        // on the windows of its own folder and of the folders below; logic never on a window.
        {"rubdocs/orders/forms/no_doc_err.cpp", "QDialog", true, false},
        {"rubdocs/orders/doc_number.cpp", "QString", true, true},
        {"rubdocs/directories/forms/bank_directory_form.cpp", "rubdocs/orders/bank_choice.h", false,
         false},
        {"rubdocs/directories/forms/partner_directory_form.h",
         "rubdocs/orders/forms/payment_editor_parts.h", false, true},
        {"rubdocs/lists/forms/plateg_form.h", "rubdocs/orders/forms/payment_order_form.h", false,
         false},
        {"rubdocs/orders/forms/payment_order_form.cpp", "rubdocs/lists/forms/doc_list_window.h",
         false, true},
        {"rubdocs/orders/payment_order_editor.cpp", "rubdocs/orders/forms/no_doc_err.h", false,
         true},
        {"rubdocs/lists/document_list.cpp", "rubdocs/directories/forms/find_form.h", false, true},
        // A test follows a document across the folders.
        {"rubdocs/orders/payment_order_check_test.cpp", "rubdocs/lists/document_list.h", false,
         false},
        {"rubdocs/directories/directory_rules_test.cpp", "rubdocs/testing/rubdocs_test_util.h",
         false, false},
        // The job folders of the currency documents, and the ruble documents under them.
        {"currency/frombank/cur_from_bank.h", "currency/control/cur_files.h", false, false},
        {"currency/freedocs/free_docs.cpp", "currency/control/cur_files.h", false, false},
        {"currency/control/cur_files.cpp", "currency/freedocs/free_docs.h", false, true},
        {"currency/cards/card_lists.cpp", "currency/control/cur_files.h", false, true},
        {"currency/orders/cur_plat.cpp", "currency/control/cur_doc_kinds.h", false, true},
        {"currency/freedocs/plugin_host.cpp", "currency/frombank/cur_from_bank.h", false, true},
        {"currency/orders/cur_plat.cpp", "rubdocs/lists/archive_transfer.h", false, false},
        {"rubdocs/lists/document_list.cpp", "currency/orders/cur_plat.h", false, true},
        {"currency/frombank/forms/cur_from_bank_form.cpp",
         "currency/control/forms/register_list_parts.h", false, false},
        {"currency/control/forms/cur_files_form.cpp",
         "currency/freedocs/forms/select_cur_doc_form.h", false, true},
        {"currency/orders/forms/cur_plat_edit_form.cpp", "rubdocs/orders/forms/no_doc_err.h", false,
         false},
        {"currency/orders/cur_plat_editor.cpp", "rubdocs/orders/forms/no_doc_err.h", false, true},
        {"currency/orders/cur_plat_test.cpp", "currency/testing/cur_test_util.h", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!violation(unitOf(c.from), c.to, c.qt).empty(), c.forbidden)
            << c.from << " -> " << c.to;
    }
}

// A subsystem sorted into job folders keeps no unit loose beside them, nor in a folder that is
// not one of them; rubdocs/ and currency/ keep no window in a forms/ of their own. The others may.
TEST(IncludeRules, UnitsOfASortedSubsystemSitInItsJobFolders) {
    const struct {
        const char* path;
        bool outside;
    } cases[] = {
        {"exchange/session.cpp", true},
        {"core/data_module.h", true},
        {"exchange/session/session.cpp", false},
        {"exchange/forms/priem_form.cpp", false},
        {"exchange/testing/bank_simulator.h", false},
        {"rubdocs/payment_document.cpp", true},
        {"rubdocs/forms/plateg_form.cpp", true},
        {"rubdocs/misc/payment_document.cpp", true},
        {"rubdocs/orders/payment_document.cpp", false},
        {"rubdocs/orders/forms/payment_order_form.cpp", false},
        {"rubdocs/testing/rubdocs_test_util.h", false},
        {"currency/cur_files.h", true},
        {"currency/forms/cur_files_form.cpp", true},
        {"currency/control/forms/cur_files_form.cpp", false},
        {"currency/testing/fake_plugin.cpp", false},
        {"platform/base/text.h", false},
        {"app/main.cpp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outsideTheJobFolders(unitOf(c.path)), c.outside) << c.path;
}

// The project's own paths count however they are written; other angle includes are not read.
TEST(IncludeRules, OwnPathsInAngleBracketsAreChecked) {
    EXPECT_TRUE(ownPath("core/storage/data_module.h"));
    EXPECT_TRUE(ownPath("bench/dok_rows.h"));
    EXPECT_FALSE(ownPath("zip.h"));
    EXPECT_FALSE(ownPath("libxml/tree.h"));
    EXPECT_FALSE(ownPath("gtest/gtest.h"));
}

TEST(IncludeRules, TheSourceTreeKeepsItsLayers) {
    const fs::path root = lv::test::sourceDir();
    ASSERT_TRUE(fs::exists(root / "CMakeLists.txt")) << root;
    const Scan scan = findViolations(root);
    std::string all;
    for (const auto& f : scan.found) all += f + "\n";
    EXPECT_TRUE(scan.found.empty()) << all;
    // Every source file was read: a folder missing from the list, or a wrong root, fails here.
    EXPECT_GT(scan.files, 0u);
    EXPECT_EQ(scan.files, sourceFilesOfTheTree(root));
}

}  // namespace
