#pragma once
// TPriemForm "Анализ сеанса связи с банком": the face of an exchange. Before the transfer it
// lists the files prepared for sending and asks whether to connect; during and after it, it
// shows how each sent file fared and what each received file turned into. Each row is a small
// button with a glyph followed by a bold label; the button of a received text document opens it
// in the viewer, the button of received payment documents opens their list (both through the
// hooks below, set by the main window).

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "exchange/interfaces/session_summary.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace lv::ui {
class Gauge;
class SearchAnimation;
}  // namespace lv::ui

namespace lv::exchange {

inline constexpr const char* kPriemFormCaption = "Анализ сеанса связи с банком";

// The button of a row: a glyph, the row's file reference and what a click does.
class TRxSpeedButtonEx;

class TPriemForm : public QDialog, public SessionSummary {
    Q_OBJECT
  public:
    explicit TPriemForm(QWidget* parent = nullptr);
    ~TPriemForm() override;

    // ---- SessionSummary
    void fillToSend(const std::vector<std::string>& fileNames) override;
    void beginReceivedList(int count) override;
    int addItem(SummaryPanel panel, int index, SummaryColour colour, std::string_view caption,
                SummaryGlyph glyph) override;
    void setItemState(SummaryPanel panel, int index, std::string_view fileRef, SummaryAction action,
                      SummaryColour colour, std::string_view hint, std::string_view caption,
                      SummaryGlyph glyph) override;
    void setStatus(std::string_view text) override;
    void setGauge(int percent) override;
    void setSentCounter(std::string_view text) override;
    void setReceivedCounter(std::string_view text) override;
    void showLabel(SummaryLabel label) override;
    bool askToConnect(std::string_view text, bool offerBankDirectory,
                      bool& requestBankDirectory) override;
    void showProgress() override;
    void showFinal() override;

    // What the row buttons open: the stored text document named by the row's file reference,
    // and the list of payment documents from the bank. Unset: the button does nothing.
    std::function<void(const std::string& fileRef)> showTextDoc;
    std::function<void()> showBankDocs;

    // ---- portions, by their component names
    QLabel* PeredRxLbl() const { return peredLbl_; }
    QLabel* PriemRxLbl() const { return priemLbl_; }
    QLabel* StatusRxLbl() const { return statusLbl_; }
    ui::Gauge* StatusGauge() const { return gauge_; }
    QWidget* Panel1() const { return panel1_; }
    QWidget* Panel2() const { return panel2_; }
    QScrollArea* ScrollBox1() const { return scroll1_; }
    QScrollArea* ScrollBox2() const { return scroll2_; }
    QLabel* DocRxLbl() const { return docLbl_; }
    QLabel* ErrRxLbl() const { return errLbl_; }
    QLabel* BadPriemRxLbl() const { return badPriemLbl_; }
    QLabel* OKRxLbl() const { return okLbl_; }
    QCheckBox* cbQBank() const { return qBank_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QPushButton* CloseBtn() const { return closeBtn_; }
    // Row i (from 1) of a list: its button and label; null when there is no such row.
    TRxSpeedButtonEx* rowButton(SummaryPanel panel, int index) const;
    QLabel* rowLabel(SummaryPanel panel, int index) const;
    int rowCount(SummaryPanel panel) const;
    // The number of the last row added to the received list.
    int rowCounter() const { return rowCounter_; }

  private:
    struct Row {
        TRxSpeedButtonEx* button;
        QLabel* label;
    };
    std::vector<Row>& rows(SummaryPanel panel) {
        return panel == SummaryPanel::ToSend ? rows1_ : rows2_;
    }
    const std::vector<Row>& rows(SummaryPanel panel) const {
        return panel == SummaryPanel::ToSend ? rows1_ : rows2_;
    }
    QWidget* panel(SummaryPanel p) const { return p == SummaryPanel::ToSend ? panel1_ : panel2_; }
    void fitPanel(SummaryPanel p);
    void hideOutcome();
    void repaintNow();

    QLabel* peredLbl_;
    QLabel* priemLbl_;
    QLabel* statusLbl_;
    ui::Gauge* gauge_;
    QScrollArea* scroll1_;
    QScrollArea* scroll2_;
    QWidget* panel1_;
    QWidget* panel2_;
    QLabel* docLbl_;
    QLabel* errLbl_;
    QLabel* badPriemLbl_;
    QLabel* okLbl_;
    QCheckBox* qBank_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    QPushButton* closeBtn_;
    ui::SearchAnimation* animate_;
    std::vector<Row> rows1_;
    std::vector<Row> rows2_;
    int rowCounter_ = 0;
};

class TRxSpeedButtonEx : public QWidget {
    Q_OBJECT
  public:
    explicit TRxSpeedButtonEx(QWidget* parent = nullptr);
    SummaryGlyph glyph() const { return glyph_; }
    void setGlyph(SummaryGlyph g);
    const std::string& fileRef() const { return fileRef_; }
    void setFileRef(std::string ref) { fileRef_ = std::move(ref); }
    SummaryAction action() const { return action_; }
    void setAction(SummaryAction a) { action_ = a; }
    // Runs the row's action, as a click does.
    void click();
    std::function<void(const std::string&)> onTextDoc;
    std::function<void()> onBankDocs;
    QSize sizeHint() const override { return {34, 34}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    SummaryGlyph glyph_ = SummaryGlyph::Minus;
    SummaryAction action_ = SummaryAction::None;
    std::string fileRef_;
};

}  // namespace lv::exchange
