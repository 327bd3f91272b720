// Streams and documents for the RTF writer's tests: a stream into a string,
// a stream that fails after some bytes, and a document model fixture with
// the writer registered.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DocModelFixture.h"
#include "core/Error.h"
#include "core/PictureData.h"
#include "core/Stream.h"
#include "core/VirtualText.h"
#include "database/fields/StringField.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "output/RtfWriter.h"
#include "screentables/ScrObjTable.h"
#include "viewer/ViewerFontMetrics.h"
#include "viewer/ViewerSelection.h"

namespace rtf_test {

// Collects what is written.
class StringStream : public Stream {
public:
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void* buffer, uint32_t n) override {
        if (limit >= 0 && int64_t(text.size()) + n > limit) ThrowError(kErrDiskFull);
        text.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return uint32_t(text.size()); }
    uint32_t Size() override { return uint32_t(text.size()); }

    std::string text;
    int64_t limit = -1;  // fails with 651 once the text would pass it
};

class RtfTest : public docmodel_test::DocModelTest {
protected:
    void SetUp() override {
        DocModelTest::SetUp();
        RegisterRtfOutput();
        RegisterScrObjTable();  // tables read into screen documents
        ViewerFontMetrics::Update();
    }
};

inline std::string Win1251(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

}  // namespace rtf_test

namespace rtf_test {

// Windows-1251 bytes of a UTF-8 text of ASCII and Russian letters.
inline std::string Cp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c < 0x80 || i + 1 >= utf8.size()) {
            out += char(c);
            continue;
        }
        const uint32_t u = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
        if (u >= 0x410 && u <= 0x44F) out += char(0xC0 + (u - 0x410));
        else if (u == 0x401) out += char(0xA8);
        else if (u == 0x451) out += char(0xB8);
        else out += '?';
    }
    return out;
}

}  // namespace rtf_test

namespace rtf_test {

using docmodel_test::kText;
constexpr uint16_t kSecondText = 4;

inline std::string Hex(Stream& stream) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    const uint32_t n = stream.Size();
    stream.Seek(0);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b;
        stream.Read(&b, 1, MustFill::Yes);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The RTF without line breaks, as readers see it.
inline std::string Joined(const std::string& rtf) {
    std::string out;
    for (const char c : rtf)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Outside CI a missing reader skips the test; under CI it fails.
#define REQUIRE_TOOL(name)                                                              \
    if (!HaveTool(name)) {                                                              \
        const char* ci = std::getenv("CI");                                             \
        if (ci && std::string(ci) == "true") FAIL() << name << " is not installed";     \
        GTEST_SKIP() << name << " is not installed";                                    \
    }

// Documents holding every kind of object, for the writer's and the
// reader's tests.
class RtfSampleTest : public RtfTest {
protected:
    DocObjText* Para(DocObjOwner& owner, const std::string& utf8, uint16_t style = 0) {
        auto* p = new DocObjText(&owner, int32_t(owner.Count()));
        owner.InsertObject(p, -1);
        const std::string bytes = Cp1251(utf8);
        p->Text().Write(bytes.data(), uint32_t(bytes.size()));
        p->SetStyle(style);
        return p;
    }

    // A table of one row of cells with texts, in owner; borders per cell.
    // A paragraph whose "место" carries context mark `mark` (document 4242),
    // a 4 x 3 picture and a two-cell table.
    void MarkPictureAndTable(DocObjOwner& field, uint32_t mark) {
        auto* text = Para(field, "Ссылка на ", 0);
        text->ContextMarks().Grow(mark + 1);
        text->ContextMarks()[mark].document = 4242;
        for (uint32_t h = 0; h < 8; ++h) text->ContextMarks()[mark].anchor.hashes[h] = 100 + h;
        text->Text().Seek(text->Text().Length());
        text->AppendMarkedText(kMarkContext, mark, Cp1251("место").c_str());
        auto* pict = new DocObjPict(&field);
        auto* picture = new PictureData(4, 3);
        pict->SetPicture(picture);
        picture->Release();
        field.InsertObject(pict, -1);
        Table(field, {"Ячейка один", "Ячейка два"}, {kAllBorders, kBorderTop | kBorderLeft});
    }
    DocObjTable* Table(DocObjOwner& owner, const std::vector<std::string>& cells, const std::vector<uint8_t>& borders,
                       int16_t indent = 10, uint16_t gap = 4) {
        auto* table = new DocObjTable(&owner);
        owner.InsertObject(table, -1);
        auto* row = new TableRow;
        row->InsertCells(0, uint32_t(cells.size()));
        row->leftIndent = indent;
        row->gap = gap;
        for (size_t c = 0; c < cells.size(); ++c) {
            row->cells[uint32_t(c)].width = uint16_t(100 + 50 * c);
            row->cells[uint32_t(c)].objects = 1;
            row->cells[uint32_t(c)].borders = borders[c];
        }
        table->Rows().InsertRow(row, -1);
        for (const std::string& text : cells) Para(*table, text);
        return table;
    }

    static std::string Screen(DocObjOwner& owner, const ViewerSelection* selection = nullptr, int markers = 1) {
        StringStream s;
        EXPECT_GT(WriteScreenDocRtf(owner, s, selection, nullptr, nullptr, markers, nullptr), 0);
        return s.text;
    }

    // The document every reader test uses: two text fields holding every
    // kind of object, a string field and a binary field.
    void BuildSample(Doc& doc) {
        auto* name = new StringField(Cp1251("Имя документа").c_str(), kNameField);
        doc.AddField(name);
        auto* field = new DocTextField(kText);
        doc.AddField(field);
        Para(*field, "Слева обычный текст", 0);
        Para(*field, "Справа", 1);
        Para(*field, "По центру", 2);
        Para(*field, "    Выровнено по ширине", 3);
        Para(*field, "Заголовок", 0x4000);
        auto* box = Para(*field, "", 0x8000);
        const std::string frame = Win1251({0x86, 0x81, 0x81, 0x81, 0x87});
        box->Text().Write(frame.data(), uint32_t(frame.size()));
        auto* runs = Para(*field, "Жирный курсив подчёркнутый зачёркнутый красный", 3);
        // From the last word back, so that the earlier positions stay.
        const uint32_t starts[] = {0, 7, 14, 27, 39}, ends[] = {6, 13, 26, 38, 46};
        for (int i = 4; i >= 0; --i) {
            FontRecord f{};
            if (i < 4) f.attributes = uint8_t(1 << i);
            else f.red = 255;
            runs->SetFontRun(f, starts[i], ends[i], 0);
        }
        MarkPictureAndTable(*field, 17);
        auto* heading = new DocObjHeader(field);
        heading->SetName(Cp1251("Раздел первый").c_str());
        field->InsertObject(heading, -1);
        auto* contents = new DocObjContens(field);
        contents->SetDocument(&doc);
        field->InsertObject(contents, -1);
        auto* list = new DocObjList(field);
        list->Documents().Insert(listed[0]);
        list->Documents().Insert(listed[1]);
        field->InsertObject(list, -1);
        Para(*field, "Конец", 0);
        auto* second = new DocTextField(kSecondText);
        doc.AddField(second);
        Para(*second, "Второе поле", 0);
        auto* bin = new BinField(9, 1);
        bin->SetBytes("\x01\x02\xFF", 3);
        doc.AddField(bin);
    }

    // The visible lines of the sample, in order (UTF-8).
    std::vector<std::string> VisibleLines() const {
        std::vector<std::string> lines = {"Второе поле",
                                          "Слева обычный текст",
                                          "Справа",
                                          "По центру",
                                          "Выровнено по ширине",
                                          "Заголовок",
                                          "+---+",
                                          "Жирный курсив подчёркнутый зачёркнутый красный",
                                          "Ссылка на место"};
        lines.push_back("Ячейка один");
        lines.push_back("Ячейка два");
        lines.push_back("Раздел первый");
        for (const std::string& l : listLines) lines.push_back(l);
        lines.push_back("Конец");
        return lines;
    }

    // Two saved documents for the embedded list, and their list lines.
    void SaveListed() {
        for (int i = 0; i < 2; ++i) {
            Doc doc(database.get());
            doc.SetArea(docmodel_test::kArea);
            doc.AddField(new StringField(Cp1251(i ? "Второй закон" : "Первый закон").c_str(), kNameField));
            listed[i] = Save(doc);
        }
    }

    uint32_t listed[2] = {};
    std::vector<std::string> listLines;
};

}  // namespace rtf_test
