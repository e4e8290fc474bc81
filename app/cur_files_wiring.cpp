#include "app/cur_files_wiring.h"

#include "core/startup/not_built.h"
#include "currency/forms/cur_doc_dialog.h"
#include "platform/base/error.h"
#include "platform/data/register.h"

namespace lv::app {

std::string curDialogNotBuiltText(const currency::CurDocKind& kind) {
    return std::string("Диалог документа \"") + kind.chooserText +
           "\" будет доступен в следующей версии программы. Документ не изменен.";
}

currency::CurFilesSeams curFilesSeams(Prompt& prompt, currency::CurFilesSeams seams) {
    if (!seams.chooseKind)
        seams.chooseKind = [&prompt](QWidget*) -> std::optional<int> {
            core::sayNotBuilt(prompt, kCurChooserNotBuiltText);
            return std::nullopt;
        };
    if (!seams.makeDialog)
        seams.makeDialog =
            [&prompt](QWidget* parent,
                      const currency::CurDocKind& kind) -> std::unique_ptr<currency::CurDocDialog> {
            if (auto built = currency::makeCurDocDialog(kind, prompt, parent)) return built;
            core::sayNotBuilt(prompt, curDialogNotBuiltText(kind).c_str());
            return nullptr;
        };
    if (!seams.transferDetail)
        seams.transferDetail = [](data::Dataset& detail, data::Dataset& packet,
                                  std::string_view blobField, bool toDataSet) {
            auto* own = dynamic_cast<data::Register*>(&detail);
            if (own == nullptr) throw Error("Детальный набор данных не является пакетом");
            data::transferDetailPacket(*own, packet, blobField, toDataSet);
        };
    return seams;
}

void wireCurFiles(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  currency::CurFilesSeams seams) {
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
