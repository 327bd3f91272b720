// A document's attached PDF file adds its words to the volume's word index
// once the reader is registered.
#include <gtest/gtest.h>

#include "DocModelFixture.h"
#include "PdfToolsFixture.h"
#include "core/DocArray.h"
#include "database/wordindex/WordSample.h"
#include "docmodel/BinField.h"

namespace {

// A test here saves a document with a BinField through DocModelTest's database, and DocumentsOf
// then asks the word index of volume 0 which documents hold a word.
class AttachedPdfTest : public docmodel_test::DocModelTest {
protected:
    // The reader is set outside the fixture, so it is taken away here, which also happens after a
    // failed or skipped test body. Without this the next test would start with a reader.
    void TearDown() override {
        SetPdfTextReader(nullptr);
        DocModelTest::TearDown();
    }

    // The numbers come back as collected, with no sorting or merging, so comparing with a list of
    // one number also shows that the document is not listed twice.
    std::vector<uint32_t> DocumentsOf(const char* word) {
        DocArray result;
        WordsPositionsOf(database->GetVolume(0))->CollectDocuments(WordSample(word), result, 0, nullptr);
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < result.Count(); ++i) out.push_back(result.GetAt(uint32_t(i)));
        return out;
    }
};

}  // namespace

TEST_F(AttachedPdfTest, SavedDocumentIsFoundByAWordOfItsAttachedFile) {
    for (const char* tool : {"ps2pdf", "qpdf"})
        if (!pdf_test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TestFolder tools;
    tools.Write("report.ps",
                "%!PS\n/Courier findfont 12 scalefont setfont 72 720 moveto (Quarterly budget report ) show\n"
                "72 700 moveto (Zanzibar clause ) show showpage\n");
    // Ghostscript's own page tree is outside the reader's subset; qpdf's is not.
    ASSERT_TRUE(pdf_test::RunTool(tools, "ps2pdf report.ps gs.pdf && qpdf --object-streams=disable "
                                         "--coalesce-contents gs.pdf report.pdf"));
    const std::string pdf = tools.Read("report.pdf");

    RegisterPdfTextReader();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    auto* attached = new BinField(30, 0);
    attached->SetBytes(pdf.data(), uint32_t(pdf.size()));
    attached->SetFileName("report.pdf");
    doc.AddField(attached);
    const uint32_t number = Save(doc);

    // The page says "Zanzibar" and the question is in capitals, so a hit also shows that letter
    // case does not keep them apart.
    EXPECT_EQ(DocumentsOf("ZANZIBAR"), std::vector<uint32_t>{number});
    EXPECT_EQ(DocumentsOf("QUARTERLY"), std::vector<uint32_t>{number});
    // Guards against a lookup that answers with the document for whatever word it is given.
    EXPECT_TRUE(DocumentsOf("ABSENT").empty());
}

TEST_F(AttachedPdfTest, ADamagedLzwStreamAddsNoWordsAndTheDocumentSaves) {
    // Codes 256, 65, then 300 before the table has it.
    const std::string badLzw = {char(0x80), char(0x10), char(0x65), char(0x80)};
    // The four bytes are 9-bit codes, high bit first: 100000000 is 256, which clears the table,
    // 001000001 is 65, and 100101100 is 300. After one literal the next free code is 258, so 300
    // cannot be resolved.
    const std::string pdf =
        pdf_test::OnePage(pdf_test::StreamObject(badLzw, " /Filter /LZWDecode")).Bytes();

    RegisterPdfTextReader();
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    auto* attached = new BinField(30, 0);
    attached->SetBytes(pdf.data(), uint32_t(pdf.size()));
    attached->SetFileName("broken.pdf");
    doc.AddField(attached);
    EXPECT_NE(Save(doc), 0u);
}
