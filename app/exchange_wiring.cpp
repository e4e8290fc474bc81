#include "app/exchange_wiring.h"

#include <QCoreApplication>
#include <QPushButton>
#include <memory>

#include "app/reception_wiring.h"
#include "app/session_wiring.h"
#include "core/archive/archive_period.h"
#include "core/forms/arx_date_select_form.h"
#include "exchange/forms/ftp_transport.h"
#include "exchange/forms/priem_form.h"
#include "exchange/reception/registration.h"

namespace lv::app {

namespace {

// TPriemForm as the reception check drives it; the same window is the summary the received
// files are processed into.
class PriemReceptionWindow : public core::ReceptionSummary {
  public:
    PriemReceptionWindow(QWidget* parent, std::shared_ptr<exchange::TPriemForm*> current)
        : form_(parent), current_(std::move(current)) {
        *current_ = &form_;
    }
    ~PriemReceptionWindow() override { *current_ = nullptr; }
    exchange::TPriemForm& form() { return form_; }

    void showWithoutWaiting() override {
        form_.show();
        form_.repaint();
        QCoreApplication::processEvents();
    }
    void hideWindow() override { form_.hide(); }
    void setStatus(const std::string& text) override { form_.setStatus(text); }
    void setGauge(int percent) override { form_.setGauge(percent); }
    void showOutcome(bool errors) override {
        form_.showLabel(errors ? exchange::SummaryLabel::Errors : exchange::SummaryLabel::Success);
    }
    void showCloseButton() override {
        form_.CloseBtn()->show();
        form_.CloseBtn()->setDefault(true);
    }
    void showModal() override { form_.exec(); }

  private:
    exchange::TPriemForm form_;
    std::shared_ptr<exchange::TPriemForm*> current_;
};

}  // namespace

void wireExchange(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    ReceptionWiringSeams seams;
    seams.processRegistrationFiles = [&form, &dm, &prompt] {
        if (const auto applied = exchange::ProcessReceivedRequisites(dm, prompt, nullptr)) {
            form.runState().ClientCode = applied->clientCode;
            form.setCaption(applied->caption);
        }
    };
    // The stored documents are shown for the months or the period of the archive dialog, made
    // when first needed (the working date is known by then) and kept for the run so that it
    // offers the last choice again.
    auto period = std::make_shared<std::unique_ptr<core::TArxDateSelectForm>>();
    seams.pickPeriod = [&form, period](QWidget*) -> std::optional<ViewerPeriod> {
        if (!*period) {
            *period = std::make_unique<core::TArxDateSelectForm>(form.runState().WorkDate);
        }
        core::TArxDateSelectForm& dialog = **period;
        dialog.DateField = "DATE";
        dialog.AppendMode = false;
        const std::optional<core::ArchivePeriodFilter> chosen = dialog.ask();
        if (!chosen) return std::nullopt;
        ViewerPeriod out;
        for (const core::DateRange& r : chosen->ranges) {
            out.ranges.emplace_back(r.start, 0, 0, 0);
            out.ranges.emplace_back(r.end, 0, 0, 0);
        }
        out.caption = core::ArchivePeriodCaption(dialog.choice());
        return out;
    };
    // The list of payment documents from the bank is the main window's own command.
    const auto showBankDocs = [&form] { form.runCommand("PlatFromBankMItem"); };
    seams.showBankDocuments = showBankDocs;
    wireReception(form, dm, prompt, seams);

    const auto showTextDoc = [&form, &dm, &prompt](const std::string& ref) {
        ShowTextDoc(form, dm.layout(), prompt, ref);
    };

    // The window of the running reception check, for the processing step it calls.
    auto current = std::make_shared<exchange::TPriemForm*>(nullptr);
    form.receptionWindow = [current, showTextDoc, showBankDocs](QWidget* parent) {
        auto w = std::make_unique<PriemReceptionWindow>(parent, current);
        w->form().showTextDoc = showTextDoc;
        w->form().showBankDocs = showBankDocs;
        return std::unique_ptr<core::ReceptionSummary>(std::move(w));
    };
    form.processReceivedFiles = [current, &form, &dm, &prompt, seams] {
        if (*current == nullptr) return;
        if (runReceptionCheck(&form, dm, prompt, **current, seams)) form.ExchangeErrors = true;
    };

    SessionWiringHooks hooks;
    hooks.processReceived = [&form, &dm, &prompt, seams](exchange::SessionSummary& s) {
        if (runReceptionCheck(&form, dm, prompt, s, seams)) form.ExchangeErrors = true;
    };
    hooks.showTextDoc = showTextDoc;
    hooks.showBankDocs = showBankDocs;
    hooks.ftpTransport = [&dm, &prompt](core::TStartForm& parent) {
        return std::unique_ptr<exchange::SessionTransport>(
            std::make_unique<exchange::FtpWindowTransport>(dm.layout(), dm.DSprMain, prompt,
                                                           &parent));
    };
    wireSession(form, dm, prompt, hooks);
}

}  // namespace lv::app
