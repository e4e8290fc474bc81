#include "platform/ui/edit_mask.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::ui {
namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The masks of the document fields and dialogs. For each: the mask Qt gets; a stored value and
// the edit text that shows it; keys typed into the empty edit, the edit text and the value they
// give.
struct MaskCase {
    const char* mask;
    const char* qtMask;
    const char* stored;
    const char* storedEdit;
    const char* typed;
    const char* typedEdit;
    const char* typedValue;
};

const MaskCase kMaskCases[] = {
    // OKATO: eleven optional digits, the value keeps its blanks (no literals to keep).
    {"!99999999999;1; ", "00000000000; ", "45286560", "   45286560", "45", "45         ",
     "45         "},
    // An account in groups of 5, 3, 1, 4 and 7; the value is the 20 characters alone.
    {"!ccccc\\ ccc\\ c\\ cccc\\ ccccccc;0; ", "xxxxx\\ xxx\\ x\\ xxxx\\ xxxxxxx; ",
     "40702810400000012345", "40702 810 4 0000 0012345", "40702810", "40702 810               ",
     "40702810            "},
    // The tax period: letters in upper case, the literals kept.
    {"!>AA.##.####;1; ", ">nn\\.##\\.####; ", "мс.03.2024", "МС.03.2024", "кв012024", "КВ.01.2024",
     "КВ.01.2024"},
    // A date with literals: blank is "  .  .    ", the form's empty date.
    {"!00.00.0000;1; ", "00\\.00\\.0000; ", "", "  .  .    ", "01022024", "01.02.2024",
     "01.02.2024"},
    // No fields: literals kept, '_' shows the unfilled positions.
    {"999 9999999999 9999 999", "000\\ 0000000000\\ 0000\\ 000;_", "123 4567890123 4567 890",
     "123 4567890123 4567 890", "123", "123 __________ ____ ___", "123                    "},
    // Five optional digits, trailing blanks cut.
    {"99999;0; ", "00000; ", "42", "42   ", "123", "123  ", "123"},
    // Month and year with the date separator '.'; the value without it.
    {"!00/0000;0; ", "00\\.0000; ", "122024", "12.2024", "032025", "03.2025", "032025"},
};

TEST(EditMask, TranslatesTheDocumentMasksAndReadsValuesBack) {
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.mask);
        const EditMask m(u(c.mask));
        EXPECT_EQ(m.inputMask(), u(c.qtMask));
        EXPECT_EQ(m.editText(u(c.stored)), u(c.storedEdit));

        QLineEdit edit;
        m.applyTo(edit);
        m.show(edit, u(c.stored));
        EXPECT_EQ(edit.displayText(), u(c.storedEdit));
        // What a stored value reads back as: the same text, give or take the blanks that a
        // mask without literals cuts.
        const QString back = m.valueOf(edit);
        EXPECT_EQ(m.editText(back), u(c.storedEdit));

        m.show(edit, QString());
        EXPECT_TRUE(m.isBlank(edit.displayText()));
        edit.setCursorPosition(0);
        testing::typeText(&edit, u(c.typed));
        EXPECT_EQ(edit.displayText(), u(c.typedEdit));
        EXPECT_EQ(m.valueOf(edit), u(c.typedValue));
    }
}

TEST(EditMask, LeadingBlanksLiteralsCaseAndRequiredPositions) {
    // '!' puts the unfilled positions of a short value in front; without it, behind.
    EXPECT_EQ(EditMask(u("!99999;0;_")).editText(u("12")), u("___12"));
    EXPECT_EQ(EditMask(u("99999;0;_")).editText(u("12")), u("12___"));
    EXPECT_EQ(EditMask(u("!99999;0;_")).value(u("__12_")), u("12 "));
    EXPECT_EQ(EditMask(u("99999;0;_")).value(u("_12__")), u(" 12"));

    // Literals that are Qt's class letters are escaped; '\' and '_' in the mask; "<>" ends the
    // case conversion; a character a position does not take leaves it unfilled.
    const EditMask m(u("<ll>L<>c\\9_0;0;*"));
    EXPECT_EQ(m.inputMask(), u("<aa>a!x\\9\\ 0;*"));
    EXPECT_EQ(m.editText(u("ABcd5")), u("abCd9 5"));
    EXPECT_EQ(m.editText(u("a1c")), u("a*C*9 *"));
    EXPECT_EQ(m.value(u("abCd9 5")), u("abCd5"));

    const EditMask date(u("!00.00.0000;1; "));
    EXPECT_TRUE(date.isComplete(u("01.02.2024")));
    EXPECT_FALSE(date.isComplete(u("01.02.20  ")));
    EXPECT_TRUE(date.isBlank(u("  .  .    ")));
    EXPECT_FALSE(date.isBlank(u("  .  .   1")));
    EXPECT_TRUE(EditMask(u("99999;0; ")).isComplete(u("     ")));

    // No mask: the text is the value.
    const EditMask none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.inputMask(), QString());
    EXPECT_EQ(none.value(u(" x ")), u(" x "));
}

}  // namespace
}  // namespace lv::ui
