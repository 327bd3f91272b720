// Outside files: the type from the content, and the screen documents built
// from own documents, RTF (LibreOffice's too), metafiles, bitmaps
// (ImageMagick's) and plain text (CP866 made by iconv), over a real volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RtfFixture.h"
#include "core/File.h"
#include "core/Resources.h"
#include "database/documents/DocCaches.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjText.h"
#include "gui/FileDialog.h"
#include "gui/Gui.h"
#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/ShellServices.h"
#include "output/OutsideFile.h"
#include "output/RtfReader.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/window.h"
#include "testsupport/ModalAnswers.h"
#include "testsupport/TestFolder.h"
#include "viewer/OutsideFileHook.h"
#include "viewer/ScreenDoc.h"

namespace {

// Low byte first, so 0x1234 gives 34 12. The braces build the string from a list of two
// characters, which keeps zero bytes that a C string would end at.
std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
// The low half comes first too: 0x9AC6CDD7 gives D7 CD C6 9A.
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

// A 22-byte placeable header with a box of 200 by 100 units, then the 18 bytes of a metafile
// header, of which only the type 1 and the size of 9 words are filled in. That is enough for
// recognising the type, not for playing it. The checksum is left at 0, and the cases below expect
// the file to be taken all the same.
std::string Placeable(uint16_t unitsPerInch) {
    return Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(200) + Le16(100) + Le16(unitsPerInch) + Le32(0) +
           Le16(0) + Le16(1) + Le16(9) + std::string(14, '\0');
}

TEST(OutsideFileTest, TypeFromContent) {
    const std::string bitmapBody(40, 'x');
    // chosen is the type the user picked, recognised what the content is expected to make of it.
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t chosen, recognised;
    };
    // Text and own document are taken as chosen, whatever the bytes say. RTF and "any" look at the
    // content: the own-document signature wins over a choice of RTF, and what fits nothing is
    // text. A bitmap must have its exact size in its header, here 2 + 4 + 48 = 54 bytes, so 55
    // makes it text. The OEM bit survives in the result only for text, as the second case and the
    // OEM one show.
    const std::vector<Case> cases = {
        {"rtf chosen as rtf", "{\\rtf1 x}", kOutsideRtf, kOutsideRtf},
        {"rtf among any", "{\\rtf1 x}", kOutsideAny | kOutsideOem, kOutsideRtf},
        {"own document chosen as rtf", Le32(kOwnDocumentSignature) + Le32(7), kOutsideRtf, kOutsideOwnDocument},
        {"short file chosen as rtf", "{\\rt", kOutsideRtf, kOutsideText},
        {"placeable metafile", Placeable(1440), kOutsideAny, kOutsideMetafile},
        {"placeable metafile of 0 units per inch", Placeable(0), kOutsideAny, kOutsideText},
        {"bare metafile", Le16(1) + Le16(9) + std::string(14, '\0'), kOutsideAny, kOutsideMetafile},
        {"bitmap", "BM" + Le32(54) + std::string(48, '\0'), kOutsideAny, kOutsideBitmap},
        {"bitmap with a wrong size", "BM" + Le32(55) + std::string(48, '\0'), kOutsideAny, kOutsideText},
        {"oem text", "plain", kOutsideAny | kOutsideOem, kOutsideText | kOutsideOem},
        {"empty file", "", kOutsideAny, kOutsideText},
        {"text chosen as text", "{\\rtf1 x}", kOutsideText, kOutsideText},
        {"own document chosen", "anything", kOutsideOwnDocument, kOutsideOwnDocument},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        // The same file is written anew for each case, so only the bytes and the choice differ.
        folder.Write("f.bin", c.bytes);
        File file;
        file.Open(folder.SystemPath("f.bin").c_str(), 1);
        EXPECT_EQ(RecogniseOutsideFile(file, c.chosen), c.recognised) << c.name;
    }
}


}  // namespace

namespace outside_test {
namespace {

namespace headless = platform::headless;
using rtf_test::Cp1251;
using rtf_test::HaveTool;

// Takes the place of the message box: an error leaves its code here, so a test can tell a load
// that failed with a message from one that gave no document quietly.
class RecordingShell : public ShellServices {
public:
    void ShowError(const Error& e) override { errors.push_back(e.Code()); }
    std::vector<int> errors;
};

class OutsideLoadTest : public rtf_test::RtfTest, public ModalAnswers {
protected:
    void SetUp() override {
        // The headless platform is reset first so that no windows or keys of an earlier test
        // remain. The window classes have to be registered before windows can be made, and the
        // idle hook is set last, when what it may touch is ready.
        headless::Reset();
        ASSERT_TRUE(RegisterAppClasses(GetModuleHandleA(nullptr)));
        InitGui();
        RtfTest::SetUp();
        RegisterScreenFieldTypes();
        SetShellServices(&shell);
        // While a modal loop has nothing else to do, Answer supplies the next queued answer or
        // step. Without it a dialog would wait for ever.
        headless::SetIdleHook([this] { return Answer(); });
    }
    void TearDown() override {
        // The shell and the idle hook refer to members of this object, so these global settings
        // are cleared before it goes away. The shower is reset too, since one of the tests
        // installs its own.
        SetScreenDocShower(nullptr);
        SetShellServices(nullptr);
        SetModalDialog(nullptr);
        headless::SetIdleHook(nullptr);
        RtfTest::TearDown();
        headless::Reset();
    }

    std::unique_ptr<ScreenDoc> Load(const std::string& name, uint32_t& type, int picturesAndRtfOnly = 0,
                                    int creationAllowed = 0) {
        // type works both ways: the caller puts in the chosen type and finds the recognised one
        // there afterwards. The fixed 1 asks for errors to be shown, so a failed open ends up in
        // shell.errors and the result is null; with 0 it is thrown instead.
        return std::unique_ptr<ScreenDoc>(
            LoadOutsideFile(files.SystemPath(name).c_str(), type, 1, picturesAndRtfOnly, creationAllowed));
    }

    static DocTextField* Body(ScreenDoc& doc) {
        // Field 4 is where the loader puts text and pictures. The result is null when the document
        // has no such field.
        return dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, 4));
    }
    // Each paragraph's bytes; pictures as "picture WxH".
    static std::vector<std::string> Objects(ScreenDoc& doc) {
        std::vector<std::string> out;
        DocTextField* body = Body(doc);
        if (!body) return out;
        for (uint32_t i = 0; i < body->Count(); ++i) {
            // The bytes are kept as stored, in the system code page, so expected values with
            // Cyrillic letters have to go through Cp1251. Objects that are neither text nor
            // picture are left out of the list.
            if (auto* p = dynamic_cast<DocObjText*>(body->ObjectAt(i))) {
                const std::vector<uint8_t> bytes = p->Bytes();
                out.emplace_back(bytes.begin(), bytes.end());
            } else if (auto* pict = dynamic_cast<DocObjPict*>(body->ObjectAt(i))) {
                out.push_back("picture " + std::to_string(pict->Picture()->width) + "x" +
                              std::to_string(pict->Picture()->height));
            }
        }
        return out;
    }
    static std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
        return out;
    }

    RecordingShell shell;
    TestFolder files;
};

// A placeable metafile of 1 x 0.5 inch around an empty type-1 metafile.
std::string PlaceableMetafile(uint16_t unitsPerInch) {
    // A 22-byte placeable header, then an 18-byte metafile header and the 6-byte end record. The
    // size field of 12 words covers these last 24 bytes. The box of 1440 by 720 units at 1440 per
    // inch is 1 by 0.5 inch, which at 96 pixels per inch gives the 96x48 expected below. Cutting
    // off the first 22 bytes leaves a valid bare metafile.
    return Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(1440) + Le16(720) + Le16(unitsPerInch) +
           Le32(0) + Le16(0) + Le16(1) + Le16(9) + Le16(0x300) + Le32(12) + Le16(0) + Le32(3) + Le16(0) +
           Le32(3) + Le16(0);
}

std::string Lines(int count, int width) {
    std::string text;
    // The width includes the line feed: width 100 means 99 equal letters and the feed. The letter
    // changes from line to line, so a piece cut at the wrong place does not compare equal.
    for (int i = 0; i < count; ++i) text += std::string(size_t(width - 1), char('a' + i % 26)) + "\n";
    return text;
}

TEST_F(OutsideLoadTest, BuildsEachKindOfFile) {
    // The same length as the other text but with no line feed, so that the pieces can end only at
    // the size limit.
    std::string noFeeds(10000, '\0');
    for (size_t i = 0; i < noFeeds.size(); ++i) noFeeds[i] = char('A' + i % 26);
    const std::string lines = Lines(100, 100);  // line feeds at 99, 199, ...
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t chosen, recognised;
        std::vector<std::string> objects;  // empty with noDocument
        bool noDocument = false;
    };
    // Text is split into pieces of at most 4096 bytes. If a piece holds line feeds it ends at the
    // last of them, which is dropped: in the lines that is byte 3999, so the next piece starts at
    // 4000 and its last feed is at 7999. The rest, from 8000, keeps its final feed. Without feeds
    // the pieces are 4096, 4096 and 1808 bytes. The bitmap case has 22 bytes but places its bits
    // at 26.
    const std::vector<Case> cases = {
        {"text chosen as rtf", "plain words", kOutsideRtf, kOutsideText, {"plain words"}},
        {"10,000 bytes of lines", lines, kOutsideText, kOutsideText,
         {lines.substr(0, 3999), lines.substr(4000, 3999), lines.substr(8000)}},
        {"10,000 bytes without line feeds", noFeeds, kOutsideAny, kOutsideText,
         {noFeeds.substr(0, 4096), noFeeds.substr(4096, 4096), noFeeds.substr(8192)}},
        {"carriage returns and tabs", "a\tb\r\nc\rd\x01", kOutsideText, kOutsideText, {"a\tb\ncd"}},
        {"an empty file", "", kOutsideAny, kOutsideText, {}},
        {"placeable metafile", PlaceableMetafile(1440), kOutsideAny, kOutsideMetafile, {"picture 96x48"}},
        {"metafile of 0 units per inch", PlaceableMetafile(0), kOutsideMetafile, kOutsideMetafile, {}, true},
        {"metafile of 0 units per inch among any", PlaceableMetafile(0), kOutsideAny, kOutsideText,
         {}},
        {"bare metafile", PlaceableMetafile(1440).substr(22), kOutsideAny, kOutsideMetafile, {"picture 100x100"}},
        {"not a metafile", "MZ nothing", kOutsideMetafile, kOutsideMetafile, {}, true},
        {"bitmap whose bits lie past its end", "BM" + Le32(26) + Le32(0) + Le32(26) + Le32(12) + Le32(0),
         kOutsideBitmap, kOutsideBitmap, {}, true},
    };
    for (const Case& c : cases) {
        files.Write("f.bin", c.bytes);
        // A copy, because the loader overwrites it with the recognised type.
        uint32_t type = c.chosen;
        std::unique_ptr<ScreenDoc> doc = Load("f.bin", type);
        EXPECT_EQ(type, c.recognised) << c.name;
        // No document is a result of its own here: the type is still the chosen one, but the
        // content could not be built.
        EXPECT_EQ(doc == nullptr, c.noDocument) << c.name;
        if (!doc) continue;
        // Filling the document must not count as an edit, or closing it unchanged would look like
        // a loss.
        EXPECT_FALSE(doc->IsModified()) << c.name;
        EXPECT_EQ(doc->VolumeNumber(), Doc::kNoVolumeNumber) << c.name;
        // name is a character pointer; wrapping one side in a string compares the characters and
        // not the addresses. This case has no expected objects in the table and must leave before
        // the comparison below.
        if (c.name == std::string("metafile of 0 units per inch among any")) {
            // Taken as text: control bytes go, so only its visible bytes stay.
            EXPECT_EQ(Objects(*doc).size(), 1u);
            continue;
        }
        EXPECT_EQ(Objects(*doc), c.objects) << c.name;
        // Paragraphs made from plain text carry the style 0x8000, also when the file was chosen as
        // RTF and turned out to be text.
        if (DocTextField* body = Body(*doc); body && c.recognised == kOutsideText) {
            for (uint32_t i = 0; i < body->Count(); ++i) {
                EXPECT_EQ(dynamic_cast<DocObjText*>(body->ObjectAt(i))->Style(), 0x8000) << c.name;
            }
        }
    }
    // A text without line feeds loses no byte, one with them only the
    // line feeds the chunks end at.
    EXPECT_TRUE(shell.errors.empty());
    // Text is not wanted by the insert-file command.
    files.Write("t.txt", "words");
    uint32_t type = kOutsideText;
    // The third argument of Load limits the kinds to pictures and RTF, so text gives no document.
    EXPECT_FALSE(Load("t.txt", type, 1));
}

TEST_F(OutsideLoadTest, OwnDocumentRoundTripsItsNumberAndFields) {
    Doc original(database.get());
    original.AddField(new StringField(Cp1251("Акт о приёмке").c_str(), kNameField));
    original.SetOwnNumberField(4321);
    // The file starts with 8 bytes, the signature and the document's number; the fields follow
    // just as Doc::Write puts them out.
    std::string bytes = Le32(kOwnDocumentSignature) + Le32(4321);
    rtf_test::StringStream fields;
    original.Write(fields, nullptr);
    files.Write("a.tav", bytes + fields.text);
    // The three choices have to end alike: "any" and RTF reach the own-document type through the
    // signature.
    for (const uint32_t chosen : {uint32_t(kOutsideOwnDocument), uint32_t(kOutsideAny), uint32_t(kOutsideRtf)}) {
        uint32_t type = chosen;
        std::unique_ptr<ScreenDoc> doc = Load("a.tav", type);
        ASSERT_TRUE(doc) << chosen;
        EXPECT_EQ(type, uint32_t(kOutsideOwnDocument));
        EXPECT_EQ(doc->Number(), 4321u);
        // Checked with ASSERT because building a string from a null pointer in the next line would
        // be undefined.
        ASSERT_TRUE(doc->GetNameText(0));
        EXPECT_EQ(std::string(doc->GetNameText(0)), Cp1251("Акт о приёмке"));
        // Field 1024 holds the own number. It is already among the fields in the file, so the
        // loader must not add a second one when it takes the number from the header; the
        // comparison adds 1 for each it finds.
        int ownNumbers = 0;
        for (TavrixField* f = doc->FirstField(); f; f = doc->NextField(f)) ownNumbers += f->FieldNumber() == 1024;
        EXPECT_EQ(ownNumbers, 1);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(OutsideLoadTest, OemTextBecomesSystemTextWithPseudographics) {
    // The text is spelled as octal UTF-8 bytes for printf, and iconv turns it into CP866, so the
    // input comes from a tool other than the code under test.
    const std::string command = "printf '\\342\\224\\202\\342\\224\\200\\342\\224\\274 \\320\\237\\321\\200\\320\\270"
                                "\\320\\262\\320\\265\\321\\202\\r\\n' | iconv -f UTF-8 -t CP866 > '" +
                                files.HostPath("oem.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);  // "│─┼ Привет"
    for (const uint32_t chosen : {uint32_t(kOutsideText | kOutsideOem), uint32_t(kOutsideAny | kOutsideOem)}) {
        uint32_t type = chosen;
        std::unique_ptr<ScreenDoc> doc = Load("oem.txt", type);
        ASSERT_TRUE(doc);
        EXPECT_EQ(type, uint32_t(kOutsideText | kOutsideOem));
        // The three line-drawing characters become 8C, 83 and 8F, the letters go to windows-1251,
        // and the carriage return is dropped while the line feed stays.
        EXPECT_EQ(Objects(*doc), std::vector<std::string>{"\x8C\x83\x8F " + Cp1251("Привет") + "\n"});
    }
    // Without the bit the bytes stay as they are.
    uint32_t type = kOutsideText;
    std::unique_ptr<ScreenDoc> doc = Load("oem.txt", type);
    ASSERT_TRUE(doc);
    // B3, C4 and C5 are the CP866 codes of the same three characters, which shows that nothing was
    // converted.
    EXPECT_EQ(Objects(*doc)[0].substr(0, 3), "\xB3\xC4\xC5");
}

TEST_F(OutsideLoadTest, ImageMagickBitmapsAndTheirSizeField) {
    REQUIRE_TOOL("convert");
    // The "bmp3:" prefix asks for the version 3 format, while red.bmp gets the tool's default, so
    // different headers are tried. The sizes differ in both directions to catch swapped width and
    // height.
    const std::string command = "convert -size 3x2 xc:red '" + files.HostPath("red.bmp").string() +
                                "' && convert -size 5x4 xc:blue 'bmp3:" + files.HostPath("blue.bmp").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const auto& [name, size] : {std::pair{"red.bmp", "picture 3x2"}, std::pair{"blue.bmp", "picture 5x4"}}) {
        uint32_t type = kOutsideAny;
        std::unique_ptr<ScreenDoc> doc = Load(name, type);
        EXPECT_EQ(type, uint32_t(kOutsideBitmap)) << name;
        ASSERT_TRUE(doc) << name;
        EXPECT_EQ(Objects(*doc), std::vector<std::string>{size}) << name;
    }
    // One byte more than the size field says: not a bitmap among any.
    files.Write("longer.bmp", files.Read("blue.bmp") + "x");
    uint32_t type = kOutsideAny;
    std::unique_ptr<ScreenDoc> doc = Load("longer.bmp", type);
    EXPECT_EQ(type, uint32_t(kOutsideText));
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(OutsideLoadTest, MissingFileIsCreatedAfterTheQuestion) {
    const std::string asked4038 = FormatResString(4038, files.SystemPath("new.tav").c_str());
    // No: nothing made.
    answers = {IDNO};
    // With the OEM bit added, the missing file leads to the question. The own-document type by
    // itself gives the open error further down, even though creation is allowed there too.
    uint32_t type = kOutsideOwnDocument | kOutsideOem;
    EXPECT_FALSE(Load("new.tav", type, 0, 1));
    EXPECT_FALSE(files.Exists("new.tav"));
    // Exactly one question, with the full path in its text.
    EXPECT_EQ(asked, std::vector<std::string>{asked4038});
    // Yes with the own-document type: an empty own document.
    answers = {IDYES};
    type = kOutsideOwnDocument | kOutsideOem;
    std::unique_ptr<ScreenDoc> doc = Load("new.tav", type, 0, 1);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Number(), 0u);
    // A new own document is written with its header at once: the signature and the number 0.
    EXPECT_EQ(files.Read("new.tav").substr(0, 8), Le32(kOwnDocumentSignature) + Le32(0));
    // Yes with text: an empty file, an empty text.
    answers = {IDYES};
    type = kOutsideText;
    doc = Load("new.txt", type, 0, 1);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(Objects(*doc).empty());
    EXPECT_EQ(files.Read("new.txt"), "");
    // Cancel ends the command.
    answers = {IDCANCEL};
    type = kOutsideText;
    // Cancel is not the same as No: it leaves the load as an exception and returns no null
    // pointer, so the caller's command ends too.
    EXPECT_THROW(Load("other.txt", type, 0, 1), ErrCancel);
    EXPECT_FALSE(files.Exists("other.txt"));
    // Type 0, or creation not allowed: the open error, shown.
    type = kOutsideOwnDocument;
    EXPECT_FALSE(Load("none.tav", type, 0, 1));
    type = kOutsideText;
    EXPECT_FALSE(Load("none.txt", type, 0, 0));
    // Two codes, one for each of the last two loads. Answering No and cancelling have added none.
    EXPECT_EQ(shell.errors, (std::vector<int>{kErrOpen, kErrOpen}));
    // An answer left over would mean that a question was not asked.
    EXPECT_TRUE(answers.empty());
    // Not shown when not asked: passed on.
    uint32_t quiet = kOutsideText;
    // The third argument is 0 here, so the same open error reaches the caller as an exception and
    // not the shell.
    EXPECT_THROW(LoadOutsideFile(files.SystemPath("none.txt").c_str(), quiet, 0, 0, 0), Error);
}

TEST_F(OutsideLoadTest, OwnRtfNamingAVolumeLoadsWithoutOne) {
    Doc doc(database.get());
    doc.SetArea(docmodel_test::kArea);
    auto* field = new DocTextField(docmodel_test::kText);
    doc.AddField(field);
    Paragraph(*field, "saved text");
    Save(doc);
    // The saved document must have a volume, or the check at the end would hold without the loader
    // doing anything.
    ASSERT_NE(doc.VolumeNumber(), Doc::kNoVolumeNumber);
    // The list of fields to write ends with 0.
    const uint16_t fields[] = {docmodel_test::kText, 0};
    rtf_test::StringStream rtf;
    ASSERT_GT(WriteDocRtf(rtf, doc, nullptr, fields, database.get(), nullptr, 1, nullptr), 0);
    ASSERT_NE(rtf.text.find("#N"), std::string::npos);
    files.Write("own.rtf", rtf.text);
    // The reader alone takes the volume from the file.
    Doc direct(database.get());
    File input;
    input.Open(files.SystemPath("own.rtf").c_str(), 1);
    // This direct read is the counterpart: it shows that the file does name the volume, so its
    // absence after Load is the loader's doing.
    ReadRtf(direct, input, nullptr);
    ASSERT_EQ(direct.VolumeNumber(), doc.VolumeNumber());

    uint32_t type = kOutsideAny;
    std::unique_ptr<ScreenDoc> loaded = Load("own.rtf", type);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(type, uint32_t(kOutsideRtf));
    // The number is kept from the file; only the volume is taken away, which leaves the document
    // as one from outside.
    EXPECT_EQ(loaded->Number(), doc.Number());
    EXPECT_EQ(loaded->VolumeNumber(), Doc::kNoVolumeNumber);
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_TRUE(loaded->FindField(kTextFieldType, docmodel_test::kText));
}

TEST_F(OutsideLoadTest, LibreOfficeRtfLoads) {
    REQUIRE_TOOL("soffice");
    files.Write("plain.txt", "Первая строка\nВторая строка\n");
    // The command changes into the test folder because the converted file is written to the
    // current directory. The profile of its own keeps the run apart from an office that is already
    // open and from its settings.
    const std::string command = "cd '" + files.HostPath("").string() +
                                "' && soffice --headless -env:UserInstallation=file://" +
                                files.HostPath("profile").string() + " --convert-to rtf plain.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    uint32_t type = kOutsideRtf;
    // Allowing only pictures and RTF still lets this file through, unlike the text file in the
    // test above.
    std::unique_ptr<ScreenDoc> doc = Load("plain.rtf", type, 1);
    ASSERT_TRUE(doc);
    EXPECT_EQ(type, uint32_t(kOutsideRtf));
    const std::string text = Joined(Objects(*doc), "|");
    // Only the presence of the two lines is checked, since how LibreOffice divides and decorates
    // paragraphs is up to its version.
    EXPECT_NE(text.find(Cp1251("Первая строка")), std::string::npos) << text;
    EXPECT_NE(text.find(Cp1251("Вторая строка")), std::string::npos) << text;
    EXPECT_EQ(doc->VolumeNumber(), Doc::kNoVolumeNumber);
}

// What the shower was called with, held as copies because the document itself is gone when the
// call returns.
struct Shown {
    int keyState;
    std::vector<std::string> objects;
    std::string name;
    uint32_t flags, type;
    std::string title;
};
std::vector<Shown>& ShownDocs() {
    // A static list outlives the test that filled it, so a test that counts entries has to clear
    // it first.
    static std::vector<Shown> shown;
    return shown;
}
void RecordShown(int keyState, ScreenDoc* doc, uint32_t flags, const char* name, uint32_t type) {
    // The shower is handed the document to keep, so it is owned from the first line and deleted on
    // return; text and title are copied before that.
    std::unique_ptr<ScreenDoc> owned(doc);
    std::vector<std::string> objects;
    if (auto* body = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, 4)))
        for (uint32_t i = 0; i < body->Count(); ++i)
            if (auto* p = dynamic_cast<DocObjText*>(body->ObjectAt(i))) {
                const std::vector<uint8_t> bytes = p->Bytes();
                objects.emplace_back(bytes.begin(), bytes.end());
            }
    // A document without a name gives null, which is recorded as an empty title.
    const char* title = doc->GetNameText(0);
    ShownDocs().push_back({keyState, objects, name, flags, type, title ? title : ""});
}

TEST_F(OutsideLoadTest, OpenFileCommandPassesTheChosenTypeWithTheOemBox) {
    ShownDocs().clear();
    SetScreenDocShower(RecordShown);
    // Octal 263 is the byte B3, the vertical line in CP866. It tells the two readings apart: 8C
    // when converted, B3 when not.
    ASSERT_EQ(std::system(("printf 'x\\263y' > '" + files.HostPath("oem.txt").string() + "'").c_str()), 0);
    const std::string path = files.SystemPath("oem.txt");
    // "Text files" is the third type; the OEM box is offered for texts.
    steps.push_back([&](Window* modal) {
        auto* dialog = dynamic_cast<ComDlgOpen*>(modal);
        ASSERT_TRUE(dialog);
        // cmb1 is the file-type list of the common dialog. hookWindow is a child placed inside
        // that dialog, so the standard controls are found through its parent. Two presses of Down
        // go from the first type to the third.
        SetFocus(GetDlgItem(GetParent(dialog->hookWindow), cmb1));
        headless::PressKey(VK_DOWN);
        headless::PressKey(VK_DOWN);
    });
    steps.push_back([&](Window* modal) {
        auto* dialog = static_cast<ComDlgOpen*>(modal);
        // A separate step, so that the change of type has been handled before the check box is
        // used. The box belongs to the hook window and not to its parent.
        SetFocus(GetDlgItem(dialog->hookWindow, ComDlgOpen::kCheckId));
        headless::PressKey(VK_SPACE);
    });
    steps.push_back([&](Window* modal) {
        auto* dialog = static_cast<ComDlgOpen*>(modal);
        EXPECT_EQ(IsDlgButtonChecked(dialog->hookWindow, ComDlgOpen::kCheckId), UINT(BST_CHECKED));
        // edt1 is the dialog's file name field. The full path makes the result independent of the
        // folder the dialog is showing; Enter then accepts it.
        SetWindowTextA(GetDlgItem(GetParent(dialog->hookWindow), edt1), path.c_str());
        headless::PressKey(VK_RETURN);
    });
    OpenFileCommand();
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(ShownDocs().size(), 1u);
    const Shown& shown = ShownDocs()[0];
    // The checked box has added the OEM bit to the chosen text type.
    EXPECT_EQ(shown.type, uint32_t(kOutsideText | kOutsideOem));
    EXPECT_EQ(shown.flags, 0x4000u);
    EXPECT_EQ(shown.keyState, 0);
    EXPECT_EQ(shown.name, path);
    EXPECT_EQ(shown.objects, std::vector<std::string>{"x\x8Cy"});

    // A title becomes the name; the key state passes on; a failed load
    // shows its error and shows no document.
    OpenOutsideFile(path.c_str(), kOutsideText, 0, "Outside", 1);
    ASSERT_EQ(ShownDocs().size(), 2u);
    EXPECT_EQ(ShownDocs()[1].title, "Outside");
    EXPECT_EQ(ShownDocs()[1].keyState, 1);
    // Without the OEM bit the byte stays B3, in contrast to the 8C of the first document.
    EXPECT_EQ(ShownDocs()[1].objects, std::vector<std::string>{"x\xB3y"});
    OpenOutsideFile(files.SystemPath("none.tav").c_str(), kOutsideOwnDocument, 0, nullptr, 0);
    // The failed load has not called the shower: the count is still 2, and the error is in the
    // shell's list.
    EXPECT_EQ(ShownDocs().size(), 2u);
    EXPECT_EQ(shell.errors, std::vector<int>{kErrOpen});
}

TEST_F(OutsideLoadTest, TheViewersInsertFileGetsTheLoader) {
    // Cleared first, so that the loader found afterwards can only come from the registration.
    SetOutsideFileLoader(nullptr);
    RegisterOutsideFiles();
    EXPECT_EQ(CurrentOutsideFileLoader(), &LoadOutsideFile);
    // The loader is a global setting and is put back so that it does not reach other tests.
    SetOutsideFileLoader(nullptr);
}

}  // namespace
}  // namespace outside_test
