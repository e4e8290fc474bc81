// lv_test_coder: stands in for the bank's coder in tests.
//
//   lv_test_coder <source> <target> [more arguments]
//
// Writes every argument it was given, one per line, to the file named by LV_TEST_CODER_ARGV
// (appended) when that is set, so that a test sees exactly what reached it. Then, by
// LV_TEST_CODER_MODE:
//   (unset) writes the source to the target with every byte complemented, exit code 0;
//   fail    writes nothing, exit code 1;
//   nothing writes nothing, exit code 0;
//   sleep   sleeps for a minute first (a coder that hangs), then as unset.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("LV_TEST_CODER_ARGV")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    const char* modeText = std::getenv("LV_TEST_CODER_MODE");
    const std::string mode = modeText != nullptr ? modeText : "";
    if (mode == "fail") return 1;
    if (mode == "nothing") return 0;
    if (mode == "sleep") std::this_thread::sleep_for(std::chrono::minutes(1));
    if (argc < 3) {
        std::cerr << "usage: lv_test_coder <source> <target>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 3;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << bytes;
    return out ? 0 : 4;
}
