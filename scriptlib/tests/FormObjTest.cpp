// Form documents driven by scripts over a volume with stored forms: the
// "FormDoc" members, the entries, list lines, RTF, the cache of
// "HashFormDoc" objects and the script host forms run their scripts with.
#include <gtest/gtest.h>

#include "FormCacheStamps.h"
#include "ScriptDocumentFixture.h"
#include "core/VirtualText.h"
#include "database/app/DataBaseHooks.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"
#include "output/RtfReader.h"
#include "output/RtfWriter.h"
#include "docmodel/DocObjTable.h"
#include "database/documents/DocCaches.h"
#include "docmodel/DocObjPict.h"
#include <fstream>
#include <iterator>
#include "script/GlobalVars.h"
#include "scriptlib/DocVal.h"
#include "scriptlib/DocumentLibrary.h"
#include "scriptlib/FormObj.h"

namespace {

using namespace scriptdoc;

// Scripts and direct C++ calls drive forms over a small volume, and the results are checked as
// text, error codes, stored fields and cache stamps. Each test starts with OpenWithForms, which
// builds the volume and opens it again. SaveForm and SaveCard then store documents and return
// their numbers, which are spliced into script sources or used to read the documents back. The
// form cache outlives a single script, so the fixture empties it when a test ends.
constexpr uint16_t kScreen = kFormScreen, kLine = kFormListLine, kInfo = kFormInfo;

class FormObjTest : public ScriptDocumentTest {
protected:
    void SetUp() override {
        ScriptDocumentTest::SetUp();
        InitDocumentLibrary();
        RegisterFormCache();
        RegisterRtfOutput();
    }
    // Cached form objects hold documents of this database, so the cache is emptied while the
    // database still stands. The run goes before the database it works over.
    void TearDown() override {
        ClearHashFormDocCache();
        run.reset();
        database.reset();
        // A null entry takes the form cache out of the register, which outlives the fixture
        // object.
        DataBaseCache::Register(DataBaseCache::kForms, nullptr);
        ScriptDocumentTest::TearDown();
    }

    // The documents' volume with an area of forms beside them.
    void OpenWithForms() {
        DefAreas* structure = DocumentStructure();
        auto* forms = new DefFields;
        forms->SetName("Forms");
        forms->AddAttribute(kFormName, Attribute("name", kStringFieldType, 0));
        // The flag puts this link into the list of indexed attributes below; the name above has no
        // flag and so gets no index.
        forms->AddAttribute(kFormAreas, Attribute("areas", kLinkFieldType, DefNumField::kIndexed));
        for (uint16_t n : {kScreen, kLine, kInfo, uint16_t(kFormScript)})
            forms->AddAttribute(n, Attribute("text", kTextFieldType, 0));
        structure->AddArea(kFormArea, forms);
        // The list is drawn from the structure, so the forms area has to be added before this, or
        // its link to the areas would have no index.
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
        // The link's value is an area number raised by kAreaLinkBase, not the number of a stored
        // document; it ties the form to the area kDocs.
        form.AddField(new LinkField(kFormAreas, kAreaLinkBase + kDocs));
        if (!screen.empty()) AddParagraph(form, kScreen, screen);
        if (!line.empty()) AddParagraph(form, kLine, line);
        if (!info.empty()) AddParagraph(form, kInfo, info);
        // The script is stored twice under the same field number: as a paragraph of readable
        // source and, through AddCode, as code to run.
        if (!script.empty()) {
            AddParagraph(form, kFormScript, script);
            AddCode(form, kFormScript, script);
        }
        return Store(form);
    }

    // A card with its three texts, shown by form when given.
    uint32_t SaveCard(const char* name, uint32_t form = 0) {
        std::unique_ptr<Doc> doc = NewDoc(name);
        // With form 0 the card gets no link field at all, so it has no form of its own and a test
        // must hand one over separately.
        if (form) doc->AddField(new LinkField(kFormLinkField, form));
        AddParagraph(*doc, kBody, "Body text");
        AddParagraph(*doc, kSource, "Source text");
        AddParagraph(*doc, kCode, "Code text");
        return Store(*doc);
    }

    // Each line names a field number and a caption. Numbers 8, 20 and 10 are the three texts
    // SaveCard writes; 2 is a text the card lacks, which gives the tests an entry that reports
    // itself empty.
    static constexpr const char* kScreenTemplate = "\\text 8 Body\n\\text 20 Source\n\\text 10 Code\n\\text 2 Empty";
};

// The cases share two forms, one with a working start script and one whose start script fails. The
// working one defines twice() and sets started to 5, so reading both through the FormDoc shows
// that the script's functions and variables become members of the object.
TEST_F(FormObjTest, FormDocMembersEntriesAndScriptScope) {
    OpenWithForms();
    const std::string card = N(SaveCard("card"));
    const std::string form =
        N(SaveForm(kScreenTemplate, "Plain line", "%1\nAbout cards",
                   "function twice(x) { return x * 2; } started = 5; return true;"));
    const std::string broken = N(SaveForm(kScreenTemplate, "", "", "nosuch.x = 1; return true;"));
    // Put before each case, so a case starts with a fresh document d and a fresh form f. The card
    // has no link to a form, which is why the form is passed as the third argument and why formND
    // of a plain FormDoc(d) gives empty text.
    const std::string open = "d = new Document(" + card + "); f = new FormDoc(d, undefined, new Document(" + form + ")); ";
    // Some expectations say more than they seem to. Reading holder twice still gives 4 entries,
    // not 8. After f.holder, started is set to 7 and twice(7) gives 14, so the start script does
    // not run again and put back 5. In the entry list isEmpty() gives a truth value while isEmpty
    // without the call adds no text. The form with the failing script has the same four-line
    // template, yet its holder has length 0.
    const struct {
        std::string source, expected;
    } cases[] = {
        {"return f.info + '|' + f.formND + '|' + (f.doc == d) + '|' + new FormDoc(d).formND + '|';",
         "About cards |" + form + "|True||"},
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
    // A script that fails comes back as "error " and its code, so values and refusals are compared
    // in the same way.
    for (const auto& c : cases) EXPECT_EQ(Text(open + c.source), c.expected) << c.source;
}

// The text of every paragraph of owner from first to end, joined by "|".
std::string TextsOf(DocObjOwner& owner, uint32_t first, uint32_t end) {
    std::string out;
    // Objects that are not text, such as tables and lists, are passed over, and an end beyond the
    // last object is cut to the count. The bar is added only once out has content, so leading
    // empty paragraphs leave no trace.
    for (uint32_t i = first; i < end && i < owner.Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(owner.ObjectAt(i))) {
            const std::vector<uint8_t> bytes = p->Bytes();
            out += (out.empty() ? "" : "|") + std::string(bytes.begin(), bytes.end());
        }
    return out;
}

// A script of a document builds a table in another, a second run writes
// that one through its form as RTF; both come back as they were written.
TEST_F(FormObjTest, ScriptTablesAndFormRtfEndToEnd) {
    OpenWithForms();
    const uint32_t card = SaveCard("card", SaveForm(kScreenTemplate, "", "", ""));
    std::unique_ptr<Doc> pattern = NewDoc("pattern");
    auto* patternBody = static_cast<DocTextField*>(pattern->GetTextField(kBody, 1));
    // The pattern's body holds nothing but an empty table, so the script below finds it as
    // Attr(8)[0] and can insert it into the card.
    patternBody->InsertObject(patternBody->CreateObject(kDocObjTable), -1);
    const uint32_t patternNumber = Store(*pattern);
    pattern.reset();
    // Runs source as the code of a document that is never stored. An Error becomes the returned
    // text, so a failed comparison shows its code instead of ending the test.
    auto runCode = [&](const std::string& source) {
        Doc doc(database.get());
        doc.SetArea(kDocs);
        AddCode(doc, kCode, source);
        Val result;
        try {
            EXPECT_TRUE(RunDocumentScript(doc, kCode, result, nullptr, run->library));
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code());
        }
        return TextOf(result);
    };
    const std::string P = N(patternNumber);
    // Two rows of three cells get the widths 100, 200 and 300 and texts such as "cell02". Union
    // then joins cell 0 of row 0 with its neighbour, which leaves that row two cells and moves the
    // old cell 2 to index 1. The table goes in at index 1, behind the paragraph "Body text". The
    // changes are made between Lock and Unlock, with Write before the lock is given up.
    EXPECT_EQ(runCode("d = new Document(" + N(card) + "); t = d.Attr(8); d.Lock();"
                      "tb = t.Insert(new Document(" + N(patternNumber) + ").Attr(8)[0], 1); r = tb.Rows;"
                      "r.Add(3); r.Add(3);"
                      "for (i in r) for (k in r[i]) { c = r[i][k]; c.Width = 100 * (k + 1);"
                      "  c.InsertText().Text.write('cell' + i + k); }"
                      "r[1][2].InsertText().Text.write('more'); r[0][2].BorderTop = 1; r[1][0].BorderLeft = 1;"
                      "r[0][0].Union(); r[1].Gap = 3; d.Write(); d.Unlock(); return tb.Type;"),
              "7");
    const std::string file = Path("card.rtf");
    // The array picks the fields to write: 8 and 20 are on the card, while 99 is not in the form's
    // template and 'x' is no number, yet the call must still succeed. Field 10 is left out on
    // purpose. The form is found through the card's own link.
    EXPECT_EQ(runCode("d = new Document(" + N(card) + "); f = new HashFormDoc(d);"
                      "s = new File(" + Quoted(file) + ", true); a = new Array(); a[0] = 8; a[1] = 20; a[2] = 99; a[3] = 'x';"
                      "f.toRTF(s, a); return (f.toRTF() == undefined) + ' ' + (f.ID > 0);"),
              "True True");

    // Reads the card again from the database, so the checks below see what Write stored and not
    // the script's objects.
    Doc back(database.get());
    try { back.Read(card); } catch (const Error& e) { FAIL() << "read " << e.Code(); }
    auto* body = dynamic_cast<DocTextField*>(back.FindField(kTextFieldType, kBody));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->Count(), 2u);
    auto* table = dynamic_cast<DocObjTable*>(body->ObjectAt(1));
    ASSERT_NE(table, nullptr);
    TableRows& rows = table->Rows();
    ASSERT_EQ(rows.Count(), 2u);
    ASSERT_EQ(rows[0]->cells.Count(), 2u);
    ASSERT_EQ(rows[1]->cells.Count(), 3u);
    // The joined cell has the sum of both widths, 100 + 200 = 300.
    EXPECT_EQ(uint32_t(rows[0]->cells[0].width), uint32_t(300));
    EXPECT_EQ(uint32_t(rows[0]->cells[1].width), uint32_t(300));
    EXPECT_EQ(uint32_t(rows[1]->cells[2].width), uint32_t(300));
    // The border was set on cell 2 before the union, so it must have moved along with its cell to
    // index 1.
    EXPECT_EQ(uint32_t(rows[0]->cells[1].borders), uint32_t(kBorderTop));
    EXPECT_EQ(uint32_t(rows[1]->cells[0].borders), uint32_t(kBorderLeft));
    EXPECT_EQ(uint32_t(rows[1]->gap), 3u);
    // Takes row before cell, while the table's own calls take the cell first.
    auto cellText = [&](uint32_t row, uint32_t cell) {
        return TextsOf(*table, table->CellObjectIndex(cell, row), table->CellObjectEnd(cell, row));
    };
    // The union keeps the paragraphs of both cells in order; each paragraph's text ends with a
    // blank.
    EXPECT_EQ(cellText(0, 0), "cell00 |cell01 ");
    EXPECT_EQ(cellText(0, 1), "cell02 ");
    EXPECT_EQ(cellText(1, 2), "cell12 |more ");

    std::ifstream in(folder.HostPath("card.rtf"), std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rtf.empty());
    VirtualText stream;
    stream.Write(rtf.data(), uint32_t(rtf.size()));
    // Goes back to the start so that the reader begins with the first byte just written.
    stream.Seek(0);
    Doc read(database.get());
    try { ReadRtf(read, stream, nullptr); } catch (const Error& e) { FAIL() << "rtf " << e.Code() << rtf; }
    std::string texts;
    // Gathers the texts of all text fields, so the check does not depend on the field numbers the
    // reader chooses.
    for (TavrixField* f = read.FirstField(); f; f = read.NextField(f))
        if (auto* text = dynamic_cast<DocTextField*>(f)) texts += TextsOf(*text, 0, text->Count()) + "#";
    EXPECT_NE(texts.find("Body text"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Source text"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("Code text"), std::string::npos) << texts;
}

TEST_F(FormObjTest, TheCacheFindsEvictsDropsChangedAndClears) {
    OpenWithForms();
    const uint32_t card = SaveCard("card", SaveForm(kScreenTemplate, "", "", ""));
    const std::string open = "d = new Document(" + N(card) + "); ";
    // The script must return a number: for an error text std::stoul throws, which ends the test at
    // once.
    auto number = [&](const std::string& source) { return uint32_t(std::stoul(Text(open + source))); };

    const uint32_t first = number("return new HashFormDoc(d).ID;");
    ASSERT_NE(HashFormFirstKey(), 0u);
    EXPECT_GE(HashFormFirstKey(), 1u);
    EXPECT_LE(HashFormFirstKey(), 1000u);
    // A key given in place of a document must yield the very same object, not an equal copy.
    EXPECT_EQ(Text(open + "a = new HashFormDoc(d); b = new HashFormDoc(a.ID); return (a == b) + ' ' + (b.ID - a.ID);"),
              "True 0");
    // A later script finds the object by its key alone, so the cache keeps it beyond the script
    // that made it.
    EXPECT_EQ(Text(open + "return new HashFormDoc(" + N(first) + ").doc.NumDoc;"), N(card));
    EXPECT_EQ(Text(open + "new HashFormDoc(d).ID = 1;"), "error 7002");

    // 50 newer objects push an object out, unless it was found meanwhile.
    ClearHashFormDocCache();
    // Counting starts from an empty cache. These two and the 48 below make 50; finding kept makes
    // it the newest, so the next 49 push out lost and the 48, leaving kept and the last 49.
    const uint32_t kept = number("return new HashFormDoc(d).ID;");
    const uint32_t lost = number("return new HashFormDoc(d).ID;");
    // 48 more fill the cache; after the find, 49 more push out all but it.
    Text(open + "for (i = 0; i < 48; i++) new HashFormDoc(d); new HashFormDoc(" + N(kept) +
         "); for (i = 0; i < 49; i++) new HashFormDoc(d);");
    // A stamp of 0 means that the cache has no object under that key.
    EXPECT_NE(HashFormStamp(kept), 0u);
    EXPECT_EQ(HashFormStamp(lost), 0u);
    EXPECT_EQ(Text(open + "return (new HashFormDoc(" + N(lost) + ") == undefined) + ' ' + new HashFormDoc(" + N(kept) +
                   ").ID;"),
              "True " + N(kept));

    // Stamps at the top are lowered first.
    SetLargestHashFormStamp(0xFFFFFFFFu);
    const uint32_t top = number("return new HashFormDoc(d).ID;");
    EXPECT_LT(HashFormStamp(top), 0xFFFFFFFFu);
    // Lowering must keep the order of age: the new object still ranks above the older one, or the
    // wrong one would be pushed out later.
    EXPECT_GT(HashFormStamp(top), HashFormStamp(kept));

    // A change of the stored document makes the key find nothing, once.
    Text(open + "d.Lock(); d.NewField(1, 'changed'); d.Write(); d.Unlock();");
    EXPECT_EQ(Text(open + "return new HashFormDoc(" + N(top) + ") == undefined;"), "True");
    // The failed find also removed the outdated object, so its stamp is gone.
    EXPECT_EQ(HashFormStamp(top), 0u);
    const uint32_t fresh = number("return new HashFormDoc(d).ID;");
    EXPECT_NE(HashFormStamp(fresh), 0u);

    // The database's going empties the cache and releases its objects.
    ASSERT_NE(GetDataBaseHooks().clearFormDocCache, nullptr);
    const int32_t docs = Doc::LiveCount();
    // The run goes first, so that the drop in live documents checked below includes what only the
    // cache and the run still held.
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
    // The card is linked to its form here, since the Form below is given no form document.
    card->AddField(new LinkField(kFormLinkField, SaveForm(kScreenTemplate, "Plain line", "", "")));
    Store(*card);
    auto* value = new DocVal(card.get());
    Val held;
    held.SetObject(value);
    // The object starts with one reference and held takes its own, so giving up the first leaves
    // held as the keeper. The same is done with name below.
    value->Release();
    Form form(value, nullptr, nullptr);
    auto* name = new DocNameObj(form, *value, 0);
    Val nameHeld;
    nameHeld.SetObject(name);
    name->Release();
    const std::vector<uint8_t> bytes = name->Line().Bytes();
    // The length is spelled out because the text begins with a zero byte, at which a plain C
    // string would end: 1 + 11 + 1 = 13.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0Plain line \1", 13));
    ASSERT_EQ(name->Line().Markers().Count(), 1u);
    EXPECT_EQ(uint16_t(name->Line().Markers()[0].kind), kFormAnchorRun);
    EXPECT_EQ(uint32_t(name->Line().Markers()[0].value), 0xFFFFFFFFu);
}

// What the form's error callback was told, one text per error.
std::vector<std::string> gFormErrors;
// The callback is a plain function, so it collects into a global list, which the test has to clear
// before it generates.
int NoteFormError(const Error& error, DocObjOwner*, Executor*, FormDocValue*, void*) {
    char text[600];
    Error::GetText(error, text, sizeof text);
    gFormErrors.push_back(text);
    return 1;
}

// The host as windows use it: a form over a document value that is no
// script object, its start script, and template inserts calling the form's
// functions.
TEST_F(FormObjTest, TheScriptHostRunsStartScriptsAndInserts) {
    OpenWithForms();
    // Forms' programs see the classes through the process-wide scope.
    CreateGlobalScope();
    // A failed ASSERT returns from the test early, so a destructor releases the global scope.
    // Being declared before the forms, it is destroyed after them.
    struct Scope {
        ~Scope() { ReleaseGlobalScope(); }
    } scope;
    const uint32_t other = SaveCard("other");
    // The functions serve one insert each: who gives a text, found a list of documents, cap writes
    // into the field it is handed and returns a caption, and broken fails. The last line is the
    // start script proper; 7 > 5 lets the form be shown.
    const std::string script =
        "function who(d) { return 'By ' + d.Name; }\n"
        "function cap(t, c) { t.InsertText().Text.write('made ' + c); return 'Cap ' + c; }\n"
        "function found() { l = new List(10); l.Add(" + N(other) + "); return l; }\n"
        "function broken(t, c) {\n  return nosuch.x;\n}\n"
        "shown = 7; return shown > 5;";
    const uint32_t formNumber = SaveForm("\\autotext S\n%who|\n\\listscript found\n\\scripttext cap Caption\n"
                                         "\\scripttext broken Failing",
                                         "", "", script);
    const uint32_t refusing = SaveForm(kScreenTemplate, "", "", "shown = 3; return false;");
    std::unique_ptr<Doc> card = NewDoc("card");
    Store(*card);

    // Builds a form over the test's card and a stored form document. The form keeps its own
    // references, so both local ones are released; the card itself stays with the test's
    // unique_ptr.
    auto over = [&](uint32_t number) {
        auto* formDoc = new Doc(database.get());
        formDoc->Read(number);
        auto* shared = new SharedDoc(formDoc);
        auto* value = new FormDocHolder(card.get(), false);
        auto form = std::make_unique<Form>(value, shared, nullptr);
        value->Release();
        shared->Release();
        return form;
    };
    {
        auto form = over(refusing);
        // A start script that returns false gives 0 here, but the variables it set before that can
        // still be read.
        EXPECT_EQ(form->SetupVariables(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        FormScriptValue shown;
        form->Program()->GetVariable("shown", shown);
        EXPECT_TRUE(shown.isInt);
        EXPECT_EQ(shown.intValue, 3);
    }
    auto form = over(formNumber);
    ASSERT_EQ(form->SetupVariables(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    gFormErrors.clear();
    form->Generate(0, NoteFormError, nullptr);
    auto* out = dynamic_cast<DocTextField*>(card->FindField(kTextFieldType, 0xF000));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(TextsOf(*out, 0, out->Count()), "By card|");
    // The failing insert tells the error, the failing token and its line.
    ASSERT_EQ(gFormErrors.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // message begins and leaves its tail open.
    EXPECT_EQ(gFormErrors[0].rfind("Unknown method .\n  return nosuch.x;", 0), 0u) << gFormErrors[0];
    DocObjList* list = nullptr;
    for (uint32_t i = 0; i < out->Count() && !list; ++i) list = dynamic_cast<DocObjList*>(out->ObjectAt(i));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Documents().Count(), 1);
    EXPECT_EQ(list->Documents().GetAt(0), other);
    // Text that cap wrote through its argument t lands in this separate field, while its return
    // value becomes the item's caption, checked at the end.
    auto* made = dynamic_cast<DocTextField*>(card->FindField(kTextFieldType, 0xF400));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TextsOf(*made, 0, made->Count()), "made Caption");
    // The this-object's values go to the window's state record; functions do not.
    FormProgram& program = *form->Program();
    program.SetThisMemberInt("count", -7);
    program.SetThisMemberText("note", "kept");
    FormScriptValue who;
    // No argument is passed, yet who(d) reads the card's name, so the host supplies the document
    // itself.
    ASSERT_EQ(program.CallByName("who", &who), 1);
    EXPECT_EQ(who.text, "By card");
    std::string listed;
    program.ListVariables([&](const char* name, const FormScriptValue& value) {
        listed += std::string(name) + "=" + value.text + ";";
    });
    // The number arrives as text too. The variable shown, which the start script set, is not in
    // the list, as it is no member of the this-object.
    EXPECT_EQ(listed, "count=-7;note=kept;");
    bool captioned = false;
    for (uint32_t i = 0; i < form->ItemCount(); ++i) captioned |= std::string(form->Item(i).caption) == "Cap Caption";
    EXPECT_TRUE(captioned);
}

}  // namespace
