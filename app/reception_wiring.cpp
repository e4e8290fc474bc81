/*
 * Wires the main window's statement, letter and receipt commands to one shared text-document
 * viewer, and builds the context in which received files are processed. showKind and the
 * LettersSItem command reset the viewer's filter before each show, so one command's choices never
 * carry into the next. ShowTextDoc reuses the same viewer for a single arriving document.
 * runReceptionCheck gathers the data module's tables, the crypto mode and keys, the decoder and
 * the dialogs into a ReceptionContext, runs ProcessReceivedFiles on it and returns its error flag.
 */
#include "app/reception_wiring.h"

#include <QApplication>
#include <QPointer>

#include "currency/freedocs/plugin_host.h"
#include "exchange/forms/text_docs_form.h"
#include "exchange/keys/external_coder.h"
#include "exchange/keys/key_medium.h"
#include "exchange/reception/reception.h"
#include "platform/ui/file_pick.h"

namespace lv::app {

namespace fs = std::filesystem;

namespace {

// The viewer lives for the run once made, as the main window's other permanent forms do; it
// prints with the main window's print of text documents.
exchange::TfrmTextDocs& viewer(core::TStartForm& form, const core::DirectoryLayout& layout) {
    // A QPointer clears itself when the viewer is destroyed, so the next call makes a new one
    // rather than using a dangling pointer; the form and layout of the call that made it are the
    // ones kept.
    static QPointer<exchange::TfrmTextDocs> instance;
    if (!instance) {
        instance = new exchange::TfrmTextDocs({layout.docDir, layout.programDir, layout.mainIni},
                                              form.textDocumentPrint(), &form);
    }
    return *instance;
}

void showKind(core::TStartForm& form, core::TDM& dm, const ReceptionWiringSeams& seams,
              const std::string& captionPrefix, bool statements, bool letters, bool receipts) {
    // Without a pickPeriod seam the viewer gets an empty list of ranges and the whole-archive
    // caption.
    ViewerPeriod period{{}, "Архив за все время"};
    if (seams.pickPeriod) {
        const std::optional<ViewerPeriod> chosen = seams.pickPeriod(&form);
        // A cancelled choice shows nothing.
        if (!chosen) return;
        period = *chosen;
    }
    exchange::TfrmTextDocs& v = viewer(form, dm.layout());
    // The viewer is shared, so the filter is cleared first; otherwise flags set by the previous
    // command would stay on.
    v.filter = {};
    v.filter.showStatements = statements;
    v.filter.showLetters = letters;
    v.filter.showReceipts = receipts;
    v.filter.dateRanges = period.ranges;
    // A null working date gives year 0.
    v.workingYear = form.runState().WorkDate.isNull() ? 0 : form.runState().WorkDate.year();
    // For example "Выписки: " followed by the chosen period's caption.
    v.setWindowTitle(QString::fromStdString(captionPrefix + period.caption));
    v.exec();
}

}  // namespace

// An empty name shows nothing; otherwise the shared viewer is narrowed to that one stored
// document, and the prompt beeps before the modal show.
void ShowTextDoc(core::TStartForm& form, const core::DirectoryLayout& layout, Prompt& prompt,
                 const std::string& storedName) {
    if (storedName.empty()) return;
    exchange::TfrmTextDocs& v = viewer(form, layout);
    v.filter = {};
    v.filter.singleDocument = true;
    v.filter.documentName = storedName;
    v.setWindowTitle(QString::fromUtf8(exchange::kNewTextDocCaption));
    prompt.beep();
    v.exec();
}

// Each command copies seams, so the by-value argument outlives this call; form and dm are captured
// by reference and must outlive the commands.
void wireReception(core::TStartForm& form, core::TDM& dm, Prompt& /*prompt*/,
                   ReceptionWiringSeams seams) {
    form.setCommand("ArxVipiskiMItem", [&form, &dm, seams] {
        showKind(form, dm, seams, "Выписки: ", true, false, false);
    });
    form.setCommand("AllFBank", [&form, &dm, seams] {
        showKind(form, dm, seams, "Письма: ", false, true, false);
    });
    form.setCommand("KFBankItem", [&form, &dm, seams] {
        showKind(form, dm, seams, "Квитанции: ", false, false, true);
    });
    // The tool bar's "Письма": the letters of the working day, without asking for a period.
    form.setCommand("LettersSItem", [&form, &dm] {
        // Falls back to the clock's date when no working date is set.
        const Date day =
            form.runState().WorkDate.isNull() ? Date::today() : form.runState().WorkDate;
        exchange::TfrmTextDocs& v = viewer(form, dm.layout());
        v.filter = {};
        v.filter.showLetters = true;
        // Two bounds, the day and the day after it: for 14.12 that is 14.12 and 15.12.
        v.filter.dateRanges = {DateTime(day), DateTime(day.addDays(1))};
        v.workingYear = day.year();
        v.setWindowTitle(QStringLiteral("Письма текущие"));
        v.exec();
    });
}

// The result is ctx.exchangeErrors as ProcessReceivedFiles leaves it.
bool runReceptionCheck(QWidget* parent, core::TDM& dm, Prompt& prompt,
                       exchange::SessionSummary& summary, const ReceptionWiringSeams& seams) {
    const core::DirectoryLayout& layout = dm.layout();
    const exchange::KeyGlobals& keys = exchange::keyGlobals();
    exchange::ReceptionContext ctx(
        layout, summary,
        {dm.DDok, dm.dCurDoc, dm.DOtkaz, dm.dCurFiles, dm.dFreeDocsToBank, dm.ImportOut,
         [&layout] {
             // The free-form documents of a plug-in go out under its tag.
             currency::TPlugins plugins;
             const fs::path logDir = layout.logDir;
             // Plug-ins are loaded again from pluginsDir each time the tags are asked for, and
             // every load line is appended to the log folder.
             plugins.LoadPlugins(layout.pluginsDir, [&logDir](const std::string& line) {
                 currency::appendPluginLog(logDir, DateTime::now(), line);
             });
             std::vector<std::string> tags;
             for (std::size_t i = 0; i < plugins.size(); ++i) tags.push_back(plugins[i].TagName);
             return tags;
         }},
        {dm.DBankDok, dm.DSprMain, dm.ImportIn}, dm.dFreeDocsFromBank, dm.dCurFromBank, dm.DBank,
        {layout, prompt});
    // The save dialog offers all files and suggests the given name; a cancel gives nullopt.
    ctx.freeDocs.saveFileDialog = [parent](const std::string& fileName,
                                           const std::string& title) -> std::optional<fs::path> {
        const auto picked = lv::ui::pickSaveFile(parent, QString::fromStdString(title),
                                                 {QStringLiteral("Все файлы (*)")},
                                                 QString::fromStdString(fileName));
        if (!picked) return std::nullopt;
        return picked->path;
    };
    ctx.cryptoMode = keys.CryptoMode;
    ctx.keys = keys.receivingCryptoRec();
    ctx.decode = [&layout, &dm](const fs::path& source, const fs::path& target) {
        // Coder settings are read again for every decode, and the waiting callback keeps
        // processing events so the window stays responsive while the coder runs.
        exchange::CoderSettings coder = exchange::readCoderSettings(layout, dm.DSprMain);
        coder.whileWaiting = [] { QApplication::processEvents(); };
        exchange::ExternalCoder(coder, source, target, true);
    };
    ctx.processRegistrationFiles = seams.processRegistrationFiles;
    ctx.showBankDocuments = seams.showBankDocuments;
    // No is the default button, so only an explicit Yes confirms.
    ctx.confirmBankUpdate = [&prompt](const std::string& question) {
        return prompt.ask(PromptIcon::Question, "Обновление справочника банков", question,
                          PromptButton::Yes | PromptButton::No,
                          PromptButton::No) == PromptButton::Yes;
    };
    // A text document that arrives is shown by the main window's viewer.
    if (auto* form = qobject_cast<core::TStartForm*>(parent)) {
        // Set only when the parent is a TStartForm; for any other parent showTextDoc stays unset.
        ctx.showTextDoc = [form, &layout, &prompt](const std::string& name) {
            ShowTextDoc(*form, layout, prompt, name);
        };
    }
    exchange::ProcessReceivedFiles(ctx);
    return ctx.exchangeErrors;
}

}  // namespace lv::app
