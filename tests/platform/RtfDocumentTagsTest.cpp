// Tags on the blocks of the Results text: they stay with their block's text through
// cuts, joins, splits and undo, and go with it.
#include "platform/RtfDocument.h"
#include "platform/RtfReader.h"

#include "platform/RtfTemplateSamples.h"

#include <gtest/gtest.h>

using namespace RtfSamples;

namespace {

using Tags = std::vector<uint32_t>;

class RtfDocumentTags : public ::testing::Test {
protected:
    // A heading without a tag, six scan rows tagged 1 to 6, two paragraphs tagged 7 and 8.
    void SetUp() override
    {
        append(Rtf("{heading} \\par }"));
        for (uint32_t i = 1; i <= 6; ++i) {
            append(Rtf(Fill(k5014, {QString("10.0.0.%1").arg(i), "0"})));
            EXPECT_EQ(doc.tagFrom(-1, i), i);
        }
        append(Rtf("{line seven} \\par }"));
        EXPECT_EQ(doc.tagFrom(-1, 7), 7u);
        append(Rtf("{line eight} \\par }"));
        EXPECT_EQ(doc.tagFrom(-1, 8), 8u);
        ASSERT_EQ(doc.blockCount(), 9);
        ASSERT_EQ(doc.tags(false), all);
    }
    void append(const QString& rtf) { doc.append(RtfReader::Read(rtf, {}, doc.tables(), false)); }
    int64_t start(int block) const { return doc.blockStart(block); }
    int64_t end(int block) const { return block + 1 < doc.blockCount() ? doc.blockStart(block + 1) : doc.length(); }
    // The position of a text inside a block's plain text (rows: one mark per cell before it).
    int64_t at(int block, const QString& text) const
    {
        const QString plain = doc.plainText(start(block), end(block));
        const qsizetype i = plain.indexOf(text);
        EXPECT_GE(i, 0) << text.toStdString();
        return start(block) + i;
    }
    void cut(int64_t from, int64_t to) { doc.replaceText(from, to, QString(), {}); }

    RtfDocument doc;
    const Tags all{1, 2, 3, 4, 5, 6, 7, 8};
};

} // namespace

TEST_F(RtfDocumentTags, WholeBlocksTakeTheirTagsAlongAndUndoBringsThemBack)
{
    const struct {
        const char* what;
        std::function<void()> edit;
        Tags shown;
    } cases[] = {
        {"rows 2 and 3", [&] { cut(start(2), start(4)); }, {1, 4, 5, 6, 7, 8}},
        {"everything", [&] { cut(0, doc.length()); }, {}},
        {"from the middle of row 2 to the middle of row 3: both keep some text",
         [&] { cut(at(2, "0.2"), at(3, "0.3")); }, all},
        {"row 5's cells but not its row end", [&] { cut(start(5), end(5) - 1); }, {1, 2, 3, 4, 6, 7, 8}},
        {"the text of line eight, its mark stays", [&] { cut(start(8), end(8) - 1); }, {1, 2, 3, 4, 5, 6, 7}},
        {"the heading", [&] { cut(start(0), start(1)); }, all},
    };
    for (const auto& c : cases) {
        c.edit();
        EXPECT_EQ(doc.tags(false), c.shown) << c.what;
        EXPECT_EQ(doc.tags(true), all) << c.what << ": undo may bring the rest back";
        EXPECT_EQ(doc.hasTags(), !c.shown.empty()) << c.what;
        doc.undo();
        EXPECT_EQ(doc.tags(false), all) << c.what;
    }
    // An insertion ends what undo could bring back.
    cut(start(1), start(3));
    append(Rtf("{next} \\par }"));
    EXPECT_EQ(doc.tags(true), (Tags{3, 4, 5, 6, 7, 8}));
}

TEST_F(RtfDocumentTags, AJoinedParagraphHoldsBothTagsAndASplitOneKeepsItsTagInBothParts)
{
    // The mark between lines seven and eight: one paragraph holds both.
    cut(end(7) - 1, end(7));
    ASSERT_EQ(doc.blockCount(), 8);
    EXPECT_EQ(doc.tags(false), all);
    EXPECT_EQ(doc.tagFrom(-1, 99), 8u) << "the newest of the set";
    // Most of the joined line goes: what is left holds both tags still.
    cut(at(7, "seven"), at(7, "eight"));
    EXPECT_EQ(doc.tags(false), all);
    cut(start(7), doc.length());
    EXPECT_EQ(doc.tags(false), (Tags{1, 2, 3, 4, 5, 6}));
    doc.undo();
    doc.undo();
    doc.undo();
    EXPECT_EQ(doc.blockCount(), 9);

    // Lines pasted into line seven split it; the pasted lines hold no tag.
    doc.replaceText(at(7, "seven"), at(7, "seven"), "pasted\nlines\n", {});
    ASSERT_EQ(doc.blockCount(), 11);
    EXPECT_EQ(doc.tags(false), all);
    cut(start(7), start(8));   // "line pasted": seven stays with its other part
    EXPECT_EQ(doc.tags(false), all);
    cut(start(7), start(8));   // "lines"
    EXPECT_EQ(doc.tags(false), all);
    cut(start(7), start(8));   // "seven"
    EXPECT_EQ(doc.tags(false), (Tags{1, 2, 3, 4, 5, 6, 8}));
}

TEST_F(RtfDocumentTags, TheLastBlockKeepsItsTagAndAnEmptyTextHasNone)
{
    EXPECT_EQ(doc.tagFrom(-1, 42), 8u);
    append(Rtf("{untagged} \\par }"));
    EXPECT_EQ(doc.tagFrom(-1, 42), 42u);
    EXPECT_EQ(doc.tagFrom(-1, 43), 42u);
    // From a block on: those without a tag take it.
    append(Rtf("{one} \\par }"));
    append(Rtf("{two} \\par }"));
    EXPECT_EQ(doc.tagFrom(9, 44), 44u);
    EXPECT_EQ(doc.tags(false), (Tags{1, 2, 3, 4, 5, 6, 7, 8, 42, 44}));
    cut(start(11), doc.length());
    EXPECT_EQ(doc.tags(false), (Tags{1, 2, 3, 4, 5, 6, 7, 8, 42, 44}));
    cut(start(10), doc.length());
    EXPECT_EQ(doc.tags(false), (Tags{1, 2, 3, 4, 5, 6, 7, 8, 42}));

    const RtfDocument part = doc.slice(start(2), end(3));
    EXPECT_EQ(part.tags(false), (Tags{2, 3}));

    doc.clear();
    EXPECT_FALSE(doc.hasTags());
    EXPECT_EQ(doc.tags(true), Tags{});
    EXPECT_EQ(doc.tagFrom(-1, 1), 0u);
}
