// Form documents driven by scripts over a volume with stored forms: the
// "FormDoc" members, the entries, list lines, RTF, the cache of
// "HashFormDoc" objects and the script host forms run their scripts with.
#include <gtest/gtest.h>

#include "ScriptDocumentFixture.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseHooks.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"
#include "output/RtfWriter.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/DocumentLibrary.h"
#include "scriptlib/FormObj.h"

namespace {

using namespace scriptdoc;

constexpr uint16_t kScreen = kFormScreen, kLine = kFormListLine, kInfo = kFormInfo;

class FormObjTest : public ScriptDocumentTest {
protected:
    void SetUp() override {
        ScriptDocumentTest::SetUp();
        InitDocumentLibrary();
        RegisterFormCache();
        RegisterRtfOutput();
    }
    void TearDown() override {
        ClearHashFormDocCache();
        run.reset();
        database.reset();
        DataBaseCache::Register(DataBaseCache::kForms, nullptr);
        ScriptDocumentTest::TearDown();
    }

    // The documents' volume with an area of forms beside them.
    void OpenWithForms() {
        DefAreas* structure = DocumentStructure();
        auto* forms = new DefFields;
        forms->SetName("Forms");
        forms->AddAttribute(kFormName, Attribute("name", kStringFieldType, 0));
        forms->AddAttribute(kFormAreas, Attribute("areas", kLinkFieldType, DefNumField::kIndexed));
        for (uint16_t n : {kScreen, kLine, kInfo, uint16_t(kFormScript)})
            forms->AddAttribute(n, Attribute("text", kTextFieldType, 0));
        structure->AddArea(kFormArea, forms);
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(Path("docs.db4"), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        Reopen();
    }

    // A stored form of the documents' area: screen template, list line,
    // information text and start script (each left out when empty).
    uint32_t SaveForm(const std::string& screen, const std::string& line, const std::string& info,
                      const std::string& script) {
        Doc form(database.get());
        form.SetArea(kFormArea);
        form.SetStringField(kFormName, "Card form");
        form.AddField(new LinkField(kFormAreas, kAreaLinkBase + kDocs));
        if (!screen.empty()) AddParagraph(form, kScreen, screen);
        if (!line.empty()) AddParagraph(form, kLine, line);
        if (!info.empty()) AddParagraph(form, kInfo, info);
        if (!script.empty()) {
            AddParagraph(form, kFormScript, script);
            AddCode(form, kFormScript, script);
        }
        return Store(form);
    }

    // A card with its three texts, shown by form when given.
    uint32_t SaveCard(const char* name, uint32_t form = 0) {
        std::unique_ptr<Doc> doc = NewDoc(name);
        if (form) doc->AddField(new LinkField(kFormLinkField, form));
        AddParagraph(*doc, kBody, "Body text");
        AddParagraph(*doc, kSource, "Source text");
        AddParagraph(*doc, kCode, "Code text");
        return Store(*doc);
    }

    static constexpr const char* kScreenTemplate = "\\text 8 Body\n\\text 20 Source\n\\text 10 Code\n\\text 2 Empty";
};

TEST_F(FormObjTest, FormDocMembersEntriesAndScriptScope) {
    OpenWithForms();
    const std::string card = N(SaveCard("card"));
    const std::string form =
        N(SaveForm(kScreenTemplate, "Plain line", "%1\nAbout cards",
                   "function twice(x) { return x * 2; } started = 5; return true;"));
    const std::string broken = N(SaveForm(kScreenTemplate, "", "", "nosuch.x = 1; return true;"));
    const std::string open = "d = new Document(" + card + "); f = new FormDoc(d, undefined, new Document(" + form + ")); ";
    const struct {
        std::string source, expected;
    } cases[] = {
        {"return f.info + '|' + f.formND + '|' + (f.doc == d) + '|' + new FormDoc(d).formND + '|';",
         "About cards  |" + form + "|True||"},
        {"h = f.holder; s = h.length; for (i in h) s = s + ' ' + h[i].type + ',' + h[i].attr + ',' + h[i].name + ',' +"
         "h[i].isName + h[i].fullText + h[i].fullTextAuto + ',' + h[i].isEmpty() + h[i].isEmpty; return s;",
         "4 1,8,Body,TrueFalseFalse,False 1,20,Source,TrueFalseFalse,False 1,10,Code,TrueFalseFalse,False "
         "1,2,Empty,TrueFalseFalse,True"},
        {"h = f.holder; h2 = f.holder; return h.length + ' ' + h2.length + ' ' + f.twice(4) + ' ' + f.started;", "4 4 8 5"},
        {"f.holder; f.started = 7; return f.started + ' ' + f.twice(f.started);", "7 14"},
        {"f.doc = 1;", "error 7002"},
        {"f.holder = 1;", "error 7002"},
        {"f.holder[0].isEmpty = 1;", "error 7010"},
        {"f.holder[0].nosuch();", "error 7010"},
        // An error inside the form's start script is dropped.
        {"g = new FormDoc(d, undefined, new Document(" + broken + ")); return g.holder.length;", "0"},
        {"new FormDoc(5);", "error 7002"},
        {"new FormDoc(d, 5);", "error 7002"},
        {"new FormDoc(d, undefined, 5);", "error 7002"},
        {"v = new VirtualText(); n = f.docName(); function nl() { v.write('<NL>'); return true; } n.NewLine = nl;"
         "v.Print(n); v.reset(); return v.readLine();",
         "Plain line <NL>"},
        {"f.docName('x');", "error 7002"},
        {"return f.toRTF();", ""},
        {"f.toRTF(5);", "error 7002"},
        {"f.toRTF(new VirtualText(), 5);", "error 7002"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

TEST_F(FormObjTest, TheCacheFindsEvictsDropsChangedAndClears) {
    OpenWithForms();
    const uint32_t card = SaveCard("card", SaveForm(kScreenTemplate, "", "", ""));
    const std::string open = "d = new Document(" + N(card) + "); ";
    auto number = [&](const std::string& source) { return uint32_t(std::stoul(Text(open + source))); };

    const uint32_t first = number("return new HashFormDoc(d).ID;");
    ASSERT_NE(HashFormFirstKey(), 0u);
    EXPECT_GE(HashFormFirstKey(), 1u);
    EXPECT_LE(HashFormFirstKey(), 1000u);
    EXPECT_EQ(Text(open + "a = new HashFormDoc(d); b = new HashFormDoc(a.ID); return (a == b) + ' ' + (b.ID - a.ID);"),
              "True 0");
    EXPECT_EQ(Text(open + "return new HashFormDoc(" + N(first) + ").doc.NumDoc;"), N(card));
    EXPECT_EQ(Text(open + "new HashFormDoc(d).ID = 1;"), "error 7002");

    // 50 newer objects push an object out, unless it was found meanwhile.
    ClearHashFormDocCache();
    const uint32_t kept = number("return new HashFormDoc(d).ID;");
    const uint32_t lost = number("return new HashFormDoc(d).ID;");
    // 48 more fill the cache; after the find, 49 more push out all but it.
    Text(open + "for (i = 0; i < 48; i++) new HashFormDoc(d); new HashFormDoc(" + N(kept) +
         "); for (i = 0; i < 49; i++) new HashFormDoc(d);");
    EXPECT_NE(HashFormStamp(kept), 0u);
    EXPECT_EQ(HashFormStamp(lost), 0u);
    EXPECT_EQ(Text(open + "return (new HashFormDoc(" + N(lost) + ") == undefined) + ' ' + new HashFormDoc(" + N(kept) +
                   ").ID;"),
              "True " + N(kept));

    // Stamps at the top are lowered first.
    SetLargestHashFormStamp(0xFFFFFFFFu);
    const uint32_t top = number("return new HashFormDoc(d).ID;");
    EXPECT_LT(HashFormStamp(top), 0xFFFFFFFFu);
    EXPECT_GT(HashFormStamp(top), HashFormStamp(kept));

    // A change of the stored document makes the key find nothing, once.
    Text(open + "d.Lock(); d.NewField(1, 'changed'); d.Write(); d.Unlock();");
    EXPECT_EQ(Text(open + "return new HashFormDoc(" + N(top) + ") == undefined;"), "True");
    EXPECT_EQ(HashFormStamp(top), 0u);
    const uint32_t fresh = number("return new HashFormDoc(d).ID;");
    EXPECT_NE(HashFormStamp(fresh), 0u);

    // The database's going empties the cache and releases its objects.
    ASSERT_NE(GetDataBaseHooks().clearFormDocCache, nullptr);
    const int32_t docs = Doc::LiveCount();
    run.reset();
    database.reset();
    EXPECT_EQ(HashFormStamp(fresh), 0u);
    EXPECT_LT(Doc::LiveCount(), docs);
}

TEST_F(FormObjTest, ADocNameWithoutMarkersIsFramedAndMarked) {
    OpenWithForms();
    // Without a name the line shows no field at all.
    auto card = std::make_unique<Doc>(database.get());
    card->SetArea(kDocs);
    card->AddField(new LinkField(kFormLinkField, SaveForm(kScreenTemplate, "Plain line", "", "")));
    Store(*card);
    auto* value = new DocVal(card.get());
    Val held;
    held.SetObject(value);
    value->Release();
    Form form(value, nullptr, nullptr);
    auto* name = new DocNameObj(form, *value, 0);
    Val nameHeld;
    nameHeld.SetObject(name);
    name->Release();
    const std::vector<uint8_t> bytes = name->Line().Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0Plain line \1", 13));
    ASSERT_EQ(name->Line().Markers().Count(), 1u);
    EXPECT_EQ(uint16_t(name->Line().Markers()[0].kind), kFormAnchorRun);
    EXPECT_EQ(uint32_t(name->Line().Markers()[0].value), 0xFFFFFFFFu);
}

}  // namespace
