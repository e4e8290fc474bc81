/*
 * Builds the text that a payment order's signature is made over. For a ruble or a currency
 * document, a lambda appends the key fields to one UTF-8 string in a fixed order. A shared helper
 * then converts the whole string to Windows-1251 and turns a raised Error into the caller's
 * ErrText. KeyBlock is cleared first, so a failure leaves it empty.
 */
#include "exchange/packets/doc_key_block.h"

#include <exception>

#include "exchange/packets/packet_fields.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace {

// Runs 'assemble' on a UTF-8 text and hands back its Windows-1251 bytes.
template <class Assemble>
bool keyBlock(Assemble assemble, std::string& KeyBlock, std::string& ErrText) {
    KeyBlock.clear();
    try {
        std::string text;
        assemble(text);
        // The conversion runs only after the whole text is assembled, so an Error from any field
        // or from the conversion leaves KeyBlock cleared rather than partly filled.
        KeyBlock = fromUtf8(text, CodePage::Cp1251);
        return true;
    } catch (const Error& e) {
        ErrText = std::string("Ошибка формирования ключевого блока : ") + e.what();
        return false;
    }
}

void addTrimmed(std::string& out, std::string_view fragment) {
    out += trim(fragment);
}

}  // namespace

bool BuildDocKeyBlock(const TK01Rec& Doc, std::string& KeyBlock, std::string& ErrText) {
    return keyBlock(
        [&](std::string& t) {
            addTrimmed(t, Doc.ClientCode);
            // The date comes from KeyBlockDate and is appended without trimming, unlike the text
            // fields around it.
            t += KeyBlockDate(Doc.AccDocDate);
            t += std::to_string(Doc.AccDocNo);
            t += std::to_string(Doc.EDSum.kopecks());
            // The order of this list is part of the signed text. Moving or dropping a field makes
            // every signature fail when the bank rebuilds the block.
            for (const std::string* fragment :
                 {&Doc.PayerAcc, &Doc.BICPayerBank, &Doc.CorrAccPayerBank, &Doc.PayerINN,
                  &Doc.PayeeAcc, &Doc.BICPayeeBank, &Doc.CorrAccPayeeBank, &Doc.PayeeINN})
                addTrimmed(t, *fragment);
        },
        KeyBlock, ErrText);
}

bool BuildCurDocKeyBlock(const TKV13Rec& Doc, std::string& KeyBlock, std::string& ErrText) {
    return keyBlock(
        [&](std::string& t) {
            addTrimmed(t, Doc.ClientCode);
            // The currency block puts the document number before the date, the opposite of the
            // ruble block above.
            t += std::to_string(Doc.DocNo);
            t += KeyBlockDate(Doc.DocDate);
            t += std::to_string(Doc.SumDoc.kopecks());
            for (const std::string* fragment :
                 {&Doc.Cur, &Doc.Plat.Acc, &Doc.Plat.Inn, &Doc.Plat.Okpo, &Doc.Plat.Name,
                  &Doc.Thru.Acc, &Doc.Thru.Name, &Doc.Pol.Acc, &Doc.Pol.Name, &Doc.Nazn,
                  &Doc.Charges})
                addTrimmed(t, *fragment);
        },
        KeyBlock, ErrText);
}

}  // namespace lv::exchange
