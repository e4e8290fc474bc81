#include "currency/control/cur_operations.h"

#include "core/storage/templates.h"
#include "currency/control/cur_files.h"
#include "currency/control/rub_plat.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/data/register.h"

namespace lv::currency {

namespace {

// Cancels a pending insert or edit of the dataset when the scope is left without posting.
class CurPendingRow {
  public:
    explicit CurPendingRow(data::Dataset& ds) : ds_(ds) {}
    ~CurPendingRow() {
        try {
            if (ds_.isOpen() && ds_.isEditing()) ds_.cancel();
        } catch (...) {
            // Leaving by another exception already; the row stays unposted either way.
        }
    }
    CurPendingRow(const CurPendingRow&) = delete;
    CurPendingRow& operator=(const CurPendingRow&) = delete;

  private:
    data::Dataset& ds_;
};

// The working file of one operation: made empty by mkstemp in the private folder, removed by the
// destructor.
class CurWorkingFile {
  public:
    explicit CurWorkingFile(const CurOperationsEnv& env)
        : file_(env.workDir.empty() ? TempFile(privateTempDir(), "lv_", ".xml")
                                    : TempFile(env.workDir, "lv_", ".xml")) {
        file_.close();
    }
    const std::filesystem::path& path() const { return file_.path(); }
    void write(std::string_view bytes) const { writeFileAtomic(path(), bytes, 0600); }
    std::string read() const { return readFile(path()); }

  private:
    TempFile file_;
};

std::string curTemplateBytes(const CurOperationsEnv& env, std::string_view name) {
    if (env.templateText) return env.templateText(name);
    const auto bytes = core::findTemplate(name);
    if (!bytes) throw Error("Ошибка выгрузки макета " + std::string(name));
    return std::string(*bytes);
}

CurFillSources curSources(CurOperationsEnv& env) {
    return {ReadCurRequisites(env.sprMain, env.curMain), CurBankRequisites::read(env.mainIni),
            env.workDate};
}

// The kind of the current row by its MAKET: null for codes that are no typed document.
const CurDocKind* curRowKind(const data::Dataset& curFiles) {
    const auto number = CurKindNumber(trimmed(curFiles.text("MAKET")));
    return number ? curKindByNumber(*number) : nullptr;
}

void curNewRow(CurOperationsEnv& env) {
    env.curFiles.insert();
    env.curFiles.setText("FILENAME", "");
    env.curFiles.setText("SOOB1", "1");
    const int number = TakeCurFilesNo(env.mainIni);
    env.curFiles.setInteger("NPPFOR", number);
    env.curFiles.setInteger("NPACH", number);
    env.curFiles.setDate("DATFOR", env.today());
}

void curRequireTransfer(const CurOperationsEnv& env, const CurDocKind& kind) {
    if (!kind.details.empty() && !env.transferDetail)
        throw Error("Детальные данные документа \"" + std::string(kind.chooserText) +
                    "\" не подключены");
}

data::Dataset& curDetailOf(CurDocDialog& dialog, const CurDetailPacket& d) {
    data::Dataset* detail = dialog.detailDataset(d.dataset);
    if (detail == nullptr)
        throw Error(std::string("Диалог документа не содержит набора данных ") + d.dataset);
    return *detail;
}

// The detail packets from the blobs into the dialog (for a new document: their templates).
void curDetailsIn(CurOperationsEnv& env, CurDocDialog& dialog, data::Dataset& packet,
                  const CurDocKind& kind, bool fromTemplates) {
    curRequireTransfer(env, kind);
    for (const CurDetailPacket& d : kind.details) {
        if (fromTemplates) packet.setText(d.blobField, curTemplateBytes(env, d.detailTemplate));
        env.transferDetail(curDetailOf(dialog, d), packet, d.blobField, true);
    }
}

void curDetailsOut(CurOperationsEnv& env, CurDocDialog& dialog, data::Dataset& packet,
                   const CurDocKind& kind) {
    for (const CurDetailPacket& d : kind.details)
        env.transferDetail(curDetailOf(dialog, d), packet, d.blobField, false);
}

// A saved ruble payment order sets the client's last order number to its own, also when the
// user lowered it: the next order is proposed after the one just saved, as in the ruble editor.
void curSaveOrderNumber(CurOperationsEnv& env, const data::Dataset& packet) {
    data::OpenForScope open(env.sprMain);
    env.sprMain.first();
    if (env.sprMain.isEmpty()) return;
    env.sprMain.edit();
    CurPendingRow pending(env.sprMain);
    env.sprMain.setInteger("NPP", packet.integer("EDNo"));
    env.sprMain.post();
}

// Opens the packet dataset on the working file, fills it, shows the dialog and, on OK, stores
// the packet into the register's pending row (which the caller has in insert or edit state) and
// posts the row. True on OK.
bool curRunDialog(CurOperationsEnv& env, const CurDocKind& kind, CurDocMode mode,
                  const CurWorkingFile& work, const std::function<std::string()>& packetBytes) {
    if (!env.makeDialog) return false;
    std::unique_ptr<CurDocDialog> dialog = env.makeDialog(kind);
    if (!dialog) return false;
    work.write(packetBytes());

    data::Register packet(work.path(), kind.packetDataset());
    packet.open();
    CurPendingRow pendingPacket(packet);
    const CurFillSources sources = curSources(env);
    CurDialogSetup setup;
    setup.mode = mode;
    setup.tabPage = kind.tabPage;
    if (mode == CurDocMode::New) {
        packet.append();
        setup.details = PrefillNewCurDoc(packet, kind, sources);
        curDetailsIn(env, *dialog, packet, kind, true);
    } else {
        packet.first();
        if (packet.isEmpty())
            packet.append();
        else
            packet.edit();
        if (mode == CurDocMode::Copy)
            setup.details = RefreshCopiedCurDoc(packet, kind, sources);
        else if (kind.number == 7)
            setup.details.accountForNewRows = sources.requisites.nschpl;
        else if (kind.number == 15)
            setup.details.numberBox = packet.integer("EDNo");
        curDetailsIn(env, *dialog, packet, kind, false);
    }
    if (!dialog->exec(packet, kind, setup)) return false;

    curDetailsOut(env, *dialog, packet, kind);
    if (kind.number == 15) curSaveOrderNumber(env, packet);
    packet.post();
    packet.close();
    env.curFiles.setText("FILECONTEXT", work.read());
    env.curFiles.post();
    dialog->stored();
    return true;
}

template <class Body>
bool curGuarded(CurOperationsEnv& env, Body body) {
    try {
        return body();
    } catch (const Error& e) {
        ShowCurError(env.prompt, e);
        return false;
    }
}

}  // namespace

bool NewCurDoc(CurOperationsEnv& env) {
    return curGuarded(env, [&env] {
        if (!env.chooseKind) return false;
        const std::optional<int> index = env.chooseKind();
        if (!index) return false;
        data::OpenForScope spr(env.sprMain), cur(env.curMain);
        CurWorkingFile work(env);
        CurPendingRow pendingRow(env.curFiles);
        curNewRow(env);
        const CurDocKind* kind = curKindByIndex(*index);
        if (kind == nullptr) return false;
        env.curFiles.setText("NOTE", kind->chooserText);
        env.curFiles.setText("MAKET", kind->maket);
        return curRunDialog(env, *kind, CurDocMode::New, work,
                            [&env, kind] { return curTemplateBytes(env, kind->packetTemplate); });
    });
}

bool EditCurDoc(CurOperationsEnv& env) {
    return curGuarded(env, [&env] {
        data::Dataset& rows = env.curFiles;
        if (!rows.isOpen() || rows.isEmpty() || trimmed(rows.text("SOOB1")) != "1") return false;
        const CurDocKind* kind = curRowKind(rows);
        if (kind == nullptr) return false;
        data::OpenForScope spr(env.sprMain), cur(env.curMain);
        CurWorkingFile work(env);
        const std::string packet = rows.text("FILECONTEXT");
        CurPendingRow pendingRow(rows);
        rows.edit();
        return curRunDialog(env, *kind, CurDocMode::Edit, work, [&packet] { return packet; });
    });
}

bool CopyCurDoc(CurOperationsEnv& env) {
    return curGuarded(env, [&env] {
        data::Dataset& rows = env.curFiles;
        if (!rows.isOpen() || rows.isEmpty()) return false;
        const CurDocKind* kind = curRowKind(rows);
        if (kind == nullptr) return false;
        data::OpenForScope spr(env.sprMain), cur(env.curMain);
        CurWorkingFile work(env);
        const std::string packet = rows.text("FILECONTEXT");
        const std::string note = rows.text("NOTE");
        const std::string maket = rows.text("MAKET");
        CurPendingRow pendingRow(rows);
        curNewRow(env);
        rows.setText("NOTE", note);
        rows.setText("MAKET", maket);
        return curRunDialog(env, *kind, CurDocMode::Copy, work, [&packet] { return packet; });
    });
}

bool PrintCurDoc(CurOperationsEnv& env) {
    return curGuarded(env, [&env] {
        data::Dataset& rows = env.curFiles;
        if (!rows.isOpen() || rows.isEmpty()) return false;
        const CurDocKind* kind = curRowKind(rows);
        if (kind == nullptr) return false;
        const auto report = findExisting(env.programDir, kind->printTemplate);
        if (!report) {
            env.prompt.error("Ошибка", kCurReportNotFound + std::string(kind->printTemplate));
            return false;
        }
        data::Register packet({}, kind->packetDataset());
        packet.loadFromBytes(rows.text("FILECONTEXT"), kind->maket);
        CurPrintJob job{*report, kind, &packet, {}};
        // The report reads the tables by the names the dialogs give them; printing needs no
        // dialog, so the datasets are made here over the stored packet.
        std::unique_ptr<data::NestedDataset> nested;
        if (*kind->nestedDataset != '\0') {
            // The nested field is the dataset's name without its "d" (dOper: Oper).
            nested = std::make_unique<data::NestedDataset>(packet, kind->nestedDataset + 1,
                                                           kind->nestedDataset);
            nested->open();
            job.details[kind->nestedDataset] = nested.get();
        }
        std::vector<std::unique_ptr<data::Register>> details;
        for (const CurDetailPacket& d : kind->details) {
            auto& detail = *details.emplace_back(
                std::make_unique<data::Register>(std::filesystem::path(), std::string(d.dataset)));
            // A packet stored before its details were ever saved prints them empty.
            if (trimmed(packet.text(d.blobField)).empty())
                detail.loadFromBytes(curTemplateBytes(env, d.detailTemplate), d.detailTemplate);
            else
                data::transferDetailPacket(detail, packet, d.blobField, true);
            job.details[d.dataset] = &detail;
        }
        if (!env.showReport) return false;
        env.showReport(job);
        return true;
    });
}

}  // namespace lv::currency
