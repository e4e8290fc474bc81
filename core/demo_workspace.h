#pragma once
// A demo workspace to try the program on: the data root with Bases/ holding the tables a bank
// ships with a workspace (SPRMAIN with a registered demo client, the users table with the
// administrator, the refusal codes OTKAZ). Everything else the program creates on its first
// start.

#include <filesystem>
#include <string>

namespace lv::core {

struct DemoWorkspaceResult {
    bool created = false;  // false: the data root already held a workspace, left untouched
    std::filesystem::path sprMain;
};

// Makes the workspace under dataRoot (created when missing). The administrator "Admin" gets
// adminPassword, which must not be empty. An existing Bases/SprMain.dbf (any letter case) means
// a workspace is there already: nothing is written. Throws lv::Error on failure.
DemoWorkspaceResult makeDemoWorkspace(const std::filesystem::path& dataRoot,
                                      const std::string& adminPassword);

// The demo client, for the tools and tests that look at it.
inline constexpr const char* kDemoClientAccount = "40702810600000000001";
inline constexpr const char* kDemoClientName = "ООО \"Демо\"";
inline constexpr const char* kDemoBankBik = "044525999";

}  // namespace lv::core
