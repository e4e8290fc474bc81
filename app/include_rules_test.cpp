// The layers of the source tree, checked on every #include "..." and #include <Q...> of every
// source file: dependencies point down only (forms -> logic -> platform), the subsystems in
// the order they are built on each other, logic without Qt, the crypto library on its own.
// A rule broken once is soon broken everywhere, so it is a test, not a review remark.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The top folder of a path inside the source tree ("platform/xbase", "core", "core/forms").
struct Unit {
    std::string top;    // "platform", "core", "rubdocs", ...
    std::string sub;    // "xbase" for platform/xbase, "forms" for core/forms, "" otherwise
    bool test = false;  // *_test.cpp
};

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
    }
    u.test = rel.ends_with("_test.cpp");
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
    if (u.top == "app" || u.top == "tools" || u.top == "bench") return true;
    if (u.top == "platform") return u.sub == "ui" || u.sub == "report";
    return u.sub == "forms";
}

// The reason the edge from `from` to the included file is forbidden, or "".
std::string violation(const Unit& from, const std::string& included, bool isQt) {
    if (isQt) return qtAllowed(from) ? "" : "Qt in a logic unit";
    const Unit to = unitOf(included);
    if (from.top == "app" || from.top == "tools" || from.top == "bench") {
        return to.top == "app" && from.top != "app" ? "the program block from elsewhere" : "";
    }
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
    if (to.sub == "forms" && from.sub != "forms" && !from.test) return "logic on a form";
    if (to.top == "platform" && (to.sub == "ui" || to.sub == "report") && !qtAllowed(from) &&
        !from.test) {
        return "logic on the Qt layer";
    }
    if (from.top == "platform" && from.sub != to.sub && !from.test) {
        // Platform units: base under everything, data under xbase; Qt layers on top.
        static const std::vector<std::string> lower = {"base",  "xml",          "zip",    "data",
                                                       "xbase", "report/model", "report", "ui"};
        auto rank = [&](const std::string& s) {
            for (std::size_t i = 0; i < lower.size(); ++i)
                if (lower[i] == s) return static_cast<int>(i);
            return -1;
        };
        if (to.sub == "ui" && from.sub == "report") return "";
        if (rank(to.sub) > rank(from.sub) && !(from.sub == "report" || from.sub == "ui"))
            return "a platform unit on a higher one";
    }
    return "";
}

std::vector<std::string> findViolations(const fs::path& root) {
    static const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<std::string> found;
    for (const char* top :
         {"platform", "cryptolib", "core", "rubdocs", "exchange", "currency", "app", "plugins"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            if (!e.is_regular_file()) continue;
            const auto ext = e.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel.find("/testdata/") != std::string::npos) continue;
            const Unit from = unitOf(rel);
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
                if (m[1] == "<" && !isQt) continue;
                const std::string why = violation(from, target, isQt);
                if (!why.empty())
                    found.push_back(rel + ":" + std::to_string(n) + ": " + target + " (" + why +
                                    ")");
            }
        }
    }
    return found;
}

TEST(IncludeRules, EdgeCasesOfTheRules) {
    struct Case {
        const char* from;
        const char* to;
        bool qt;
        bool forbidden;
    } cases[] = {
        {"platform/xbase/cdx.cpp", "core/data_module.h", false, true},
        {"platform/xbase/cdx.cpp", "platform/base/fileio.h", false, false},
        {"platform/base/ini.cpp", "platform/xbase/dbf_table.h", false, true},
        {"platform/base/ini.cpp", "QString", true, true},
        {"platform/ui/gauge.cpp", "QWidget", true, false},
        {"core/new_day.cpp", "QFile", true, true},
        {"core/new_day.cpp", "core/forms/status_form.h", false, true},
        {"core/new_day.cpp", "rubdocs/payment_document.h", false, true},
        {"core/new_day.cpp", "platform/ui/qt_text.h", false, true},
        {"core/forms/start_form.cpp", "QMenu", true, false},
        {"core/forms/start_form.cpp", "platform/ui/qt_text.h", false, false},
        {"rubdocs/payment_document.cpp", "core/data_module.h", false, false},
        {"rubdocs/forms/doc_form.cpp", "app/program_block.h", false, true},
        {"core/forms/start_form_form_test.cpp", "core/forms/start_form.h", false, false},
        {"cryptolib/exports.cpp", "platform/base/hash.h", false, true},
        {"exchange/session.cpp", "cryptolib/exports.h", false, false},
        {"app/main.cpp", "core/forms/start_form.h", false, false},
        {"app/main.cpp", "QApplication", true, false},
        {"core/report_functions.cpp", "platform/report/model/expression.h", false, false},
        {"core/report_functions.cpp", "platform/report/report.h", false, true},
        {"platform/report/model/expression.cpp", "QString", true, true},
        {"platform/report/model/expression.cpp", "platform/report/report.h", false, true},
        {"platform/report/report.cpp", "platform/report/model/expression.h", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!violation(unitOf(c.from), c.to, c.qt).empty(), c.forbidden)
            << c.from << " -> " << c.to;
    }
}

TEST(IncludeRules, TheSourceTreeKeepsItsLayers) {
    const auto found = findViolations(LV_SOURCE_DIR);
    std::string all;
    for (const auto& f : found) all += f + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

}  // namespace
