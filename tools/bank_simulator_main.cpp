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
//
// In the main form, the option
//   --key-tables <client key tables>   read every card-list file (.m70) as one of the key-table
//                                      mode: the archive of lists passed through the client's
//                                      coder (the built-in byte map; a copy is read as well),
//                                      each entry a protected list unpacked with the card-list
//                                      key of those tables, its comment led by "AFD" and the
//                                      key's identifier (IDKLUCH of their keyinfo.dbf) when the
//                                      tables have one

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "currency/cards/card_list_protect.h"
#include "currency/cards/card_lists.h"
#include "exchange/keys/external_coder.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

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

// The lists of one card-list file of the key-table mode, one line each; throws lv::Error with the
// reason the file is refused.
std::string readKeyTableCardListFile(const std::filesystem::path& file,
                                     const std::filesystem::path& keyTables) {
    std::string bytes = lv::readFile(file);
    // The coder's byte map is its own inverse; a copy coder leaves the zip as it is.
    if (!bytes.starts_with("PK")) {
        for (char& c : bytes)
            c = static_cast<char>(lv::exchange::mapByte(static_cast<unsigned char>(c)));
    }
    lv::TempDir work;
    lv::writeFileAtomic(work / "lists.zip", bytes, 0600);
    lv::ZipArchive zip(work / "lists.zip", lv::ZipArchive::Mode::Read, lv::ZipTextEncoding::Cp1251);
    const auto keyId = lv::currency::CardListKeyId(keyTables);
    const auto entries = zip.entries();
    if (entries.empty()) throw lv::Error("Архив списков пуст");
    std::string lines;
    for (const lv::ZipEntry& e : entries) {
        if (keyId && (!e.comment.starts_with("AFD" + *keyId + ' ') ||
                      lv::currency::CardListCommentLockLength(e.comment) == 0))
            throw lv::Error("Список " + e.name + ": комментарий не начинается с AFD" + *keyId);
        const auto list = lv::currency::UnprotectCardList(zip.read(e.index), keyTables);
        if (!list.ok) throw lv::Error("Список " + e.name + ": " + list.error);
        lines += "  список " + e.name + ": " + list.originalName + ", " +
                 std::to_string(list.listBytes.size()) + " байт\n";
    }
    return lines;
}

// Reads and removes the card-list files of `incoming` in the key-table mode; the refused ones
// stay and are returned.
std::vector<std::filesystem::path> readKeyTableCardLists(const std::filesystem::path& incoming,
                                                         const std::filesystem::path& keyTables) {
    std::vector<std::filesystem::path> refused;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(incoming)) {
        if (entry.is_regular_file() && lv::upperAscii(entry.path().extension().string()) == ".M70")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        try {
            const std::string lines = readKeyTableCardListFile(file, keyTables);
            std::cout << file.filename().string() << ": принят\n" << lines;
            std::filesystem::remove(file);
        } catch (const std::exception& e) {
            refused.push_back(file);
            std::cout << file.filename().string() << ": не принят: " << e.what()
                      << "\n  оставлен в " << incoming.string() << "\n";
        }
    }
    return refused;
}

}  // namespace

int main(int argc, char** argv) {
    // What it makes (workspace, key medium, answers for the client) is the user's alone.
    lv::keepNewFilesPrivate();
    if (argc >= 2 && std::string(argv[1]) == "--card-list")
        return readProtectedCardList(std::vector<std::string>(argv, argv + argc));
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::filesystem::path> refused;
    // The refused key-table files wait in a folder of their own inside <incoming> while the rest
    // is checked, so that they are not read a second time as transport files; then they are back.
    std::filesystem::path aside;
    for (std::size_t i = 5; i + 1 < args.size(); ++i) {
        if (args[i] != "--key-tables") continue;
        const std::filesystem::path keyTables = std::filesystem::absolute(args[i + 1]);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        try {
            const std::filesystem::path incoming = std::filesystem::absolute(args[3]);
            refused = readKeyTableCardLists(incoming, keyTables);
            aside = incoming / ".key-table-lists-refused";
            std::filesystem::create_directories(aside);
            for (const auto& file : refused) std::filesystem::rename(file, aside / file.filename());
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 2;
        }
        break;
    }
    const int rc = lv::exchange::testing::RunSimulatorCommand(args, std::cout, std::cerr);
    if (!aside.empty()) {
        std::error_code ec;
        for (const auto& file : refused) std::filesystem::rename(aside / file.filename(), file, ec);
        std::filesystem::remove(aside, ec);
    }
    return rc == 0 && !refused.empty() ? 1 : rc;
}
