/*
 * Supplies the currency-control register window's external hooks and registers the command that
 * opens it. curFilesSeams fills only the seams a caller left empty: a chooser over the kinds'
 * texts, a detail transfer that requires a data::Register, and a dialog factory that falls back to
 * a not-built notice. wireCurFiles puts a factory for the EDKV15 kind in front of that factory,
 * then binds itTextCurDoc.
 */
#include "app/cur_files_wiring.h"

#include "core/startup/not_built.h"
#include "currency/control/forms/cur_doc_dialog.h"
#include "currency/control/forms/rub_plat_form.h"
#include "currency/freedocs/forms/select_cur_doc_form.h"
#include "platform/base/error.h"
#include "platform/data/register.h"

namespace lv::app {

std::string curDialogNotBuiltText(const currency::CurDocKind& kind) {
    return std::string("Диалог документа \"") + kind.chooserText +
           "\" будет доступен в следующей версии программы. Документ не изменен.";
}

std::vector<std::string> curChooserTexts() {
    std::vector<std::string> texts;
    for (const currency::CurDocKind& kind : currency::curDocKinds())
        texts.emplace_back(kind.chooserText);
    return texts;
}

void transferCurDetail(data::Dataset& detail, data::Dataset& packet, std::string_view blobField,
                       bool toDataSet) {
    // The cast fails for any dataset that is not a data::Register, for example a DBF table. The
    // throw happens before transferDetailPacket runs, so a refused transfer never touches the
    // packet.
    auto* r = dynamic_cast<data::Register*>(&detail);
    if (r == nullptr)
        throw Error("Набор данных " + detail.name() + " не является пакетом данных: поле " +
                    std::string(blobField) + " не передано");
    data::transferDetailPacket(*r, packet, blobField, toDataSet);
}

// The dialog lambda keeps `prompt` by reference, so Prompt must outlive the returned seams.
currency::CurFilesSeams curFilesSeams(Prompt& prompt, currency::CurFilesSeams seams) {
    if (!seams.chooseKind)
        seams.chooseKind = [](QWidget* parent) {
            return currency::chooseDocumentType(parent, curChooserTexts());
        };
    if (!seams.transferDetail) seams.transferDetail = &transferCurDetail;
    if (!seams.makeDialog)
        seams.makeDialog =
            [&prompt](QWidget* parent,
                      const currency::CurDocKind& kind) -> std::unique_ptr<currency::CurDocDialog> {
            // A null result from makeCurDocDialog marks an unbuilt kind: the user is told, and
            // nullptr goes back instead of a dialog.
            if (auto built = currency::makeCurDocDialog(kind, prompt, parent)) return built;
            core::sayNotBuilt(prompt, curDialogNotBuiltText(kind).c_str());
            return nullptr;
        };
    return seams;
}

void wireCurFiles(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  currency::CurFilesSeams seams) {
    // The ruble payment order's window reads the data module's directories.
    if (!seams.makeDialog)
        seams.makeDialog =
            [&dm, &prompt, others = curFilesSeams(prompt).makeDialog](
                QWidget* parent,
                const currency::CurDocKind& kind) -> std::unique_ptr<currency::CurDocDialog> {
            // Only EDKV15 gets TfrmRubPlat; every other kind goes to the copied default factory.
            // dm and prompt are captured by reference and must outlive the form's command.
            if (std::string_view(kind.maket) == "EDKV15")
                return std::make_unique<currency::TfrmRubPlat>(currency::RubPlatDirectories::of(dm),
                                                               prompt, parent);
            return others(parent, kind);
        };
    // The command keeps its own copy of seams and refills it on every run, so each run builds a
    // new window with the current WorkDate. Only lv::Error is caught here and turned into a
    // message.
    form.setCommand("itTextCurDoc", [&form, &dm, &prompt, seams] {
        try {
            currency::TfrmCurFiles w(dm, prompt, form.runState().WorkDate,
                                     curFilesSeams(prompt, seams), &form);
            w.exec();
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    });
}

}  // namespace lv::app
