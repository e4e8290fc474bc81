/*
 * Turns the session's pending outgoing items into files in the outgoing folder: register rows for
 * free-form and currency documents, archive requests, letters and the card-list archive. Each Send
 * function fills its own copy of the transport record per item. It then calls a transport-file
 * builder or the external coder, appends the target to ctx.filesToSend on success and reports
 * through ctx.prompt on failure. ctx.cryptoMode chooses the path: register rows and archive
 * requests need Gost, letters and card lists need anything but NoKeys, and KeyTables goes through
 * ExternalCoder.
 */
#include "exchange/packets/outgoing_builders.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/settings/settings.h"
#include "exchange/packets/archive_request.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "rubdocs/letters/letter_files.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarked = "1";

// Surrounding blanks in POMETKA are ignored. Any value other than "1", including an empty one,
// leaves the row unsent.
bool marked(const data::Dataset& ds) {
    return trimmed(ds.text("POMETKA")) == kMarked;
}

std::string twoDigits(int n) {
    char buf[16];
    // The "%.2d" precision pads to at least two digits, so 5 gives "05" and 123 stays "123".
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

// The marked rows of a register, each as one transport file. The dataset is restored (closed
// when it was) also when an item raises.
void sendRegisterRows(const std::string& clientCode, TTransportRec transport,
                      const TCryptoRec& crypto, const OutgoingContext& ctx, data::Dataset& ds,
                      std::string_view extension, const char* errorCaption) {
    if (ctx.cryptoMode != core::CryptoMode::Gost) return;
    // The dataset is opened for this loop and restored when open goes out of scope, even if an
    // item throws.
    data::OpenForScope open(ds);
    for (ds.first(); !ds.eof(); ds.next()) {
        if (!marked(ds)) continue;
        // The same NPPFOR number names the file and fills BodyDocNumber. Client "0042", NPPFOR 17
        // and ".m81" give "00420017.m81".
        const long long nppfor = ds.integer("NPPFOR");
        transport.TargetFile =
            (ctx.layout.peredDir / numberedFileName(clientCode, nppfor, extension)).string();
        transport.From = clientCode;
        transport.BodyMaketType = trimmed(ds.text("MAKET"));
        transport.BodyNote = trimmed(ds.text("NOTE"));
        transport.BodyOriginalName = trimmed(ds.text("FILENAME"));
        transport.BodyDocNumber = std::to_string(nppfor);
        transport.CreateDate = ctx.workDate.toCompact();
        // The row's blob is written to a temporary file and closed before the build reads it. The
        // file lives until the end of this iteration, after BuildTransportFile has used it.
        TempFile source(".tmp");
        source.write(ds.text("FILECONTEXT"));
        source.close();
        transport.SourceFile = source.path().string();
        std::string err;
        if (BuildTransportFile(transport, crypto, err)) {
            ctx.filesToSend.push_back(transport.TargetFile);
        } else {
            ctx.prompt.error(errorCaption, err);
        }
        transport.CreateDate.clear();
    }
}

}  // namespace

std::string numberedFileName(std::string_view clientCode, long long number,
                             std::string_view extension) {
    char buf[32];
    // The "%.4lld" format pads to at least four digits and never cuts a longer number: 7 gives
    // "0007" and 12345 gives "12345". The 32-byte buffer holds any long long.
    std::snprintf(buf, sizeof buf, "%.4lld", number);
    return std::string(clientCode) + buf + std::string(extension);
}

int nextCardListNumber(int last) {
    // The sum is taken in long long, so last = INT_MAX cannot overflow. Last 9999 gives 10000,
    // which becomes 0, and last -5 gives -4, which also becomes 0.
    const long long next = static_cast<long long>(last) + 1;
    return next < 0 || next > 9999 ? 0 : static_cast<int>(next);
}

void SendArchiveRequests(const std::string& clientCode, TTransportRec transport,
                         const TCryptoRec& crypto, const OutgoingContext& ctx,
                         data::Dataset& queryDoc) {
    if (ctx.cryptoMode != core::CryptoMode::Gost) return;
    data::OpenForScope open(queryDoc);
    for (queryDoc.first(); !queryDoc.eof(); queryDoc.next()) {
        // Only rows with STATUS 0 are built. Rows with any other status are skipped.
        if (queryDoc.integer("STATUS") != 0) continue;
        TArchiveRequest request;
        request.FromDate = queryDoc.date("FROMDATE");
        request.ToDate = queryDoc.date("TODATE");
        // TOBNKD feeds IsDocDtBank and FROMBNKD feeds IsDocCtBank.
        request.IsDocDtBank = static_cast<std::int32_t>(queryDoc.integer("TOBNKD"));
        request.IsDocCtBank = static_cast<std::int32_t>(queryDoc.integer("FROMBNKD"));
        request.IsSprContragents = static_cast<std::int32_t>(queryDoc.integer("SPRCLI"));
        transport.From = clientCode;
        // The name is built from the work date's day. Client "0042" on day 5 gives "00420501.m11",
        // so every request of one day gets the same target.
        transport.TargetFile =
            (ctx.layout.peredDir / (clientCode + twoDigits(ctx.workDate.day()) + "01" + ".m11"))
                .string();
        transport.BodyMaketType = "EDK11";
        transport.BodyNote = "Запрос архива документов";
        std::string err;
        if (BuildArchiveRequest(transport, crypto, request, err)) {
            ctx.filesToSend.push_back(transport.TargetFile);
        } else {
            ctx.prompt.error(kArchiveRequestError, err);
        }
        transport.CreateDate.clear();
    }
}

void SendFreeDocs(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                  const OutgoingContext& ctx, data::Dataset& freeDocs) {
    sendRegisterRows(clientCode, std::move(transport), crypto, ctx, freeDocs, ".m81",
                     kFreeDocError);
}

void SendCurrencyFiles(const std::string& clientCode, TTransportRec transport,
                       const TCryptoRec& crypto, const OutgoingContext& ctx,
                       data::Dataset& curFiles) {
    sendRegisterRows(clientCode, std::move(transport), crypto, ctx, curFiles, ".m91",
                     kCurrencyFileError);
}

void SendLetters(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                 const OutgoingContext& ctx) {
    if (ctx.cryptoMode == core::CryptoMode::NoKeys) return;
    // If the letters folder cannot be checked or is not a directory, no letters are sent at all.
    if (!CallLibrary("Не удалось проверить папку " + ctx.layout.docDir.string(),
                     [&] { return fs::is_directory(ctx.layout.docDir); }))
        return;
    for (const fs::path& letter : rubdocs::letterFiles(ctx.layout.docDir, clientCode)) {
        const fs::path target = ctx.layout.peredDir / letter.filename();
        // In key-tables mode, the coder writes the target under the letter's own name. The
        // transport record is not touched, and no transport file is made.
        if (ctx.cryptoMode == core::CryptoMode::KeyTables) {
            try {
                ExternalCoder(ctx.coder, letter, target, false);
                ctx.filesToSend.push_back(target.string());
            } catch (const Error& e) {
                ctx.prompt.error(kLetterError, e.what());
            }
            continue;
        }
        transport.From = clientCode;
        transport.SourceFile = letter.string();
        transport.TargetFile = target.string();
        transport.BodyMaketType = "EDK07";
        transport.BodyNote = "Письмо в банк";
        transport.ClientVersion = ctx.clientVersion;
        // ClientDate is the letter file's modification day in local time. If stat fails or the
        // date is rejected, ClientDate keeps whatever the record already held.
        struct stat st {};
        if (::stat(letter.c_str(), &st) == 0) {
            std::tm local{};
            localtime_r(&st.st_mtime, &local);
            // struct tm counts years from 1900 and months from 0, so both are shifted to calendar
            // values.
            if (auto d = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) {
                transport.ClientDate = *d;
            }
        }
        std::string err;
        if (BuildTransportFile(transport, crypto, err)) {
            ctx.filesToSend.push_back(transport.TargetFile);
        } else {
            ctx.prompt.error(kLetterError, err);
        }
        transport.CreateDate.clear();
    }
}

void SendCardLists(const std::string& clientCode, TTransportRec transport, const TCryptoRec& crypto,
                   const OutgoingContext& ctx) {
    if (ctx.cryptoMode == core::CryptoMode::NoKeys) return;
    const auto archive = findExisting(ctx.layout.cardListDir, kCardListArchive);
    if (!archive) return;
    std::error_code ec;
    const auto size = fs::file_size(*archive, ec);
    // A size error, or an archive no larger than an empty zip, sends nothing and leaves FileNo
    // unchanged.
    if (ec || size <= kEmptyZipSize) return;
    core::ConfigFile ini(ctx.layout.docIni);
    // The counter is advanced and saved before the file is built, so a failed build still uses up
    // the number. For example, client "0042" with FileNo 41 gives 42 and "00420042.M70".
    const int number = nextCardListNumber(ini.integer(core::cfg::FileNo));
    ini.setInteger(core::cfg::FileNo, number);
    ini.save();
    const fs::path target = ctx.layout.peredDir / numberedFileName(clientCode, number, ".M70");
    if (ctx.cryptoMode == core::CryptoMode::KeyTables) {
        try {
            ExternalCoder(ctx.coder, *archive, target, false);
            ctx.filesToSend.push_back(target.string());
        } catch (const Error& e) {
            ctx.prompt.error(kCardListError, e.what());
        }
        // Key-tables mode stops after the coder, so the transport fields below are filled only in
        // the other modes.
        return;
    }
    transport.From = clientCode;
    transport.SourceFile = archive->string();
    transport.TargetFile = target.string();
    transport.BodyMaketType = "EDK70";
    transport.BodyNote = "Списки на зарплату";
    std::string err;
    // A standard transport file, as for every other kind the bank receives.
    if (BuildTransportFile(transport, crypto, err)) {
        ctx.filesToSend.push_back(target.string());
    } else {
        ctx.prompt.error(kCardListError, err);
    }
}

}  // namespace lv::exchange
