// lv_demo_workspace <data root> <administrator password>
// Makes a demo workspace (a registered demo client, the user "Admin" with the given password,
// the refusal codes) under the data root; an existing workspace is left as it is.
#include <exception>
#include <iostream>

#include "core/demo_workspace.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lv_demo_workspace <data root> <administrator password>\n";
        return 2;
    }
    try {
        const auto result = lv::core::makeDemoWorkspace(argv[1], argv[2]);
        std::cout << (result.created ? "Демонстрационное рабочее место создано: "
                                     : "Рабочее место уже есть, оставлено как было: ")
                  << result.sprMain.parent_path().parent_path().string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
