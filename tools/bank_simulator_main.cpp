// lv_bank_simulator: the bank's end of the exchange on folders.
//
//   lv_bank_simulator <bank keys> <operator key number> <incoming> <answers> [options]
//
// Every payment packet in <incoming> (extension .m01, .m13 or .m90, any letter case) is checked as
// the bank checks it; the verdict goes to the standard output, one line per packet and per
// document, and the answer to <answers> as <mailbox code><4 digits>.k03 (confirmation) or .k04
// (refusal of the documents whose signatures fail, and of those named by --refuse or
// --refuse-orders). An answered packet is removed; a packet whose transport does not open gets
// no answer and stays, with the reason in the output. Every archive request (.m11) is checked
// too: an accepted one is answered with a letter (.k07) that names the period and is removed,
// one that cannot be read stays. Every currency-control document (.m91) is answered as a packet
// of its own, numbered by the document's number and dated the day it was sent: confirmed (.k03),
// or refused (.k04) when --refuse names that number; the answers name the document's code as
// the answered type. Every card-list file (.m70) is read with each list in it; a readable one is
// removed, with one line per list in the output. Relative paths are taken from the current folder.
// The exit code is 0 when every packet and request was accepted whole, 1 otherwise, 2 on a usage or
// key error.
//
// Options:
//   --refuse <EDNo>:<code>:<message>   refuse that document of every packet, and the
//                                      currency-control document of that number (repeatable)
//   --refuse-orders <file>             refuse the orders listed by their own numbers, one a
//                                      line "<number>:<code>:<message>" ('#' starts a comment)
//   --statement                        also answer with the executed ruble orders as documents
//                                      from the bank (.k01) and a text statement (.k06), and
//                                      with one letter (.k07) per run
//   --take-all <folder>                move every other file of <incoming> there, as a mail
//                                      program delivers it
//   --wrong-signature                  sign the answers with a key the client does not know
//   --other-keys <bank keys>           make the answers for another key set
//   --specimen-spelling                refusal messages as elements, as the carried specimen
//   --program <folder>                 where libGreyfern.so and libgostcrypt.so lie (default:
//                                      beside this program)
//   --notice <mailbox>:<number>        also send that client the bank's notice of funds credited
//                                      to a currency account (EDBV02, .k93) numbered <number>
//                                      (repeatable)
//
// A protected card list of the key-table mode is read apart:
//
//   lv_bank_simulator --card-list <client key tables> <protected list> <output folder>
//
// unpacks it with the card-list key of the client's key tables (the bank's copy of the medium),
// checks its header and zip, checks that the list is a table that opens, and writes the list
// into <output folder> under its original name. Exit code 0 when the list was read, 1 when not
// (the reason on the standard output), 2 on a usage error.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "currency/card_list_protect.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/xbase/dbf_table.h"

namespace {

int readProtectedCardList(const std::vector<std::string>& args) {
    if (args.size() != 5) {
        std::cerr << "usage: lv_bank_simulator --card-list <client key tables> <protected list> "
                     "<output folder>\n";
        return 2;
    }
    const std::filesystem::path protectedFile = args[3];
    const std::string shown = protectedFile.filename().string();
    try {
        const auto list = lv::currency::UnprotectCardList(lv::readFile(protectedFile), args[2]);
        if (!list.ok) {
            std::cout << "Список " << shown << ": не принят: " << list.error << "\n";
            return 1;
        }
        const auto name = lv::baseNameOnly(list.originalName);
        if (!name) {
            std::cout << "Список " << shown << ": не принят: имя файла \"" << list.originalName
                      << "\"\n";
            return 1;
        }
        const std::filesystem::path target = std::filesystem::path(args[4]) / *name;
        lv::writeFileAtomic(target, list.listBytes);
        lv::xbase::DbfTable table(target.string());
        table.setReadOnly(true);
        table.open();
        const auto rows = table.recordCount();
        table.close();
        std::cout << "Список " << shown << ": принят, " << *name << ", строк " << rows << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cout << "Список " << shown << ": не принят: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--card-list")
        return readProtectedCardList(std::vector<std::string>(argv, argv + argc));
    return lv::exchange::testing::RunSimulatorCommand(std::vector<std::string>(argv, argv + argc),
                                                      std::cout, std::cerr);
}
