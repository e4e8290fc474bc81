#pragma once
// The face of an exchange as the session and the reception see it: two lists of rows (the files
// to send and the received files), a status line with a gauge, and the outcome labels. The window
// TPriemForm implements it; tests record the calls. Keeping the logic on this interface lets a
// whole session or reception run without a window.

#include <string>
#include <string_view>
#include <vector>

namespace lv::exchange {

enum class SummaryPanel { ToSend, Received };

// Glyphs of a row: waiting, being handled, success, failure, nothing there.
enum class SummaryGlyph { Minus, InWork, Good, Bad, Hand };

// Colours used for rows: black for waiting rows, the highlight colour for rows being handled and
// for received text documents, green for success, red for failures.
enum class SummaryColour { Black, Highlight, Green, Red };

// What the row's button does: nothing, open the stored text document of the row's file
// reference in the viewer, or open the list of payment documents from the bank.
enum class SummaryAction { None = 0, ShowTextDoc = 1, ShowBankDocs = 2 };

// The labels shown at the end of a session or of a reception check.
enum class SummaryLabel { Errors, IncompleteReception, Success };

class SessionSummary {
  public:
    virtual ~SessionSummary() = default;

    // Rows of the files to send, one per name in order, with their labels by extension; one row
    // "Нет документов" with the glyph Hand when there is none.
    virtual void fillToSend(const std::vector<std::string>& fileNames) = 0;

    // Starts the received list: "Принято файлов: %d", status "Обработка принятых файлов", gauge
    // 0, row counter 0; one row "Нет документов" when count is 0.
    virtual void beginReceivedList(int count) = 0;

    // Adds a row; index -1 means the next row of the received list. Returns the row's index
    // (from 1).
    virtual int addItem(SummaryPanel panel, int index, SummaryColour colour,
                        std::string_view caption, SummaryGlyph glyph) = 0;

    // Changes row 'index' (from 1). An empty hint or caption leaves that portion as it was.
    virtual void setItemState(SummaryPanel panel, int index, std::string_view fileRef,
                              SummaryAction action, SummaryColour colour, std::string_view hint,
                              std::string_view caption, SummaryGlyph glyph) = 0;

    virtual void setStatus(std::string_view text) = 0;
    // Progress 0..100.
    virtual void setGauge(int percent) = 0;
    // "Отправлено"/"Принято" counters.
    virtual void setSentCounter(std::string_view text) = 0;
    virtual void setReceivedCounter(std::string_view text) = 0;
    virtual void showLabel(SummaryLabel label) = 0;

    // The session's own steps around these rows. Defaults do nothing, so a reception that never
    // asks keeps to the calls above.
    //
    // The confirmation before the transfer, modal: 'text' with the buttons "Связаться с банком"
    // and "Отмена и проверка", and the check box "Запросить спр-к банков" when
    // 'offerBankDirectory'. True for "Связаться с банком"; 'requestBankDirectory' tells whether
    // the box was ticked. The default declines: nothing is sent without an answer.
    virtual bool askToConnect(std::string_view text, bool offerBankDirectory,
                              bool& requestBankDirectory) {
        (void)text;
        (void)offerBankDirectory;
        requestBankDirectory = false;
        return false;
    }
    // The confirmation's controls hidden, the window shown without waiting while files are
    // handled.
    virtual void showProgress() {}
    // The end: "Закрыть" shown, the check box hidden, the window shown modally.
    virtual void showFinal() {}
};

}  // namespace lv::exchange
