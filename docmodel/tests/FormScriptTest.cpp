// What forms ask of scripts, through a host on the script engine.
#include "FormFixture.h"
#include "FormScriptTestHost.h"
#include "core/PictureData.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"

namespace formtest {
namespace {

// Drives whole forms through list lines, generation and variable set-up, and checks what the
// scripts behind them contribute. The first fixture runs a small library on the real interpreter
// through TestHost. The last test swaps in CannedHost, whose programs give fixed answers for
// pictures, links and lists. Either host registers itself when constructed, so it has to exist,
// with its library set, before a form over the card is built. What a script leaves in the
// variables then shows up as item flags, captions, fields on the card or the answer of
// SetupVariables.
const char kLibrary[] =
    "function fullName(d) { _is_name = true; return \"Smith Jr\"; }\n"
    "function plain(d) { return \"plain\"; }\n"
    "function broken(d) { return nosuch.x; }\n"
    "function yes(d) { return true; }\n"
    "function twelve(d) { return 12; }\n"
    "function caption2(f, c) { return \"New \" + c; }\n";

// Member order matters at the end of a test: members die in reverse, so the card goes first and
// the host, which puts the previous host back, goes last. The value has gone before both, since
// TearDown releases it.
class FormScriptTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Has to be set before Over builds a form, because a TestProgram compiles the library in
        // its constructor and does not look at it again.
        host.library = kLibrary;
        card = Card();
        // Starts with one reference, which belongs to the fixture and is given back in TearDown.
        // Programs take their own. The value holds a bare pointer to the card, so the two must be
        // replaced together.
        value = new TestDocValue(card.get());
    }
    void TearDown() override {
        value->Release();
        FormTest::TearDown();
    }

    // The value passed on is the one made over the same card, so functions called by the form
    // receive the document that is shown.
    std::unique_ptr<Form> Over(std::unique_ptr<Doc> formDoc) { return FormOver(*card, std::move(formDoc), value); }

    // Writes one list line from a form that has a line template but no body templates. The form is
    // a temporary and is gone when the statement ends; the text survives in line.
    std::string Line(const std::string& lineTemplate) {
        std::string line;
        Over(FormDoc({}, lineTemplate))->WriteListItem(line, 0, nullptr);
        return line;
    }

    TestHost host;
    std::unique_ptr<Doc> card;
    TestDocValue* value = nullptr;
};

TEST_F(FormScriptTest, FunctionInsertsWriteTheirText) {
    // The function's name ends at the full stop, which is then written as ordinary text after
    // "Smith Jr".
    EXPECT_EQ(Line("By %fullName."), "By Smith Jr.");
    EXPECT_EQ(Line("<\\group %plain >"), "plain ");  // a function does not repeat a group
    EXPECT_EQ(Line("[%broken]"), "[]");             // a failing insert writes nothing
    EXPECT_EQ(Line("[%nosuch]"), "[]");

    // Called for a text, a failing function answers its error's text.
    auto form = Over(FormDoc({}));
    // With no result to fill, the caller asks for text, and the error text is the answer.
    // TestProgram stores the same text in lastError before it throws, which is why the two can be
    // compared.
    std::unique_ptr<std::string> text = form->CallScriptFunction("broken", nullptr);
    ASSERT_TRUE(text);
    EXPECT_FALSE(host.lastError.empty());
    EXPECT_EQ(*text, host.lastError);
    FormScriptValue result;
    // With a result to fill, a failure is reported as null. A name that was never found gives null
    // in both forms of the call, so null without a result means that nothing ran.
    EXPECT_EQ(form->CallScriptFunction("broken", &result), nullptr);
    EXPECT_EQ(form->CallScriptFunction("nosuch", nullptr), nullptr);
}

// fullName sets _is_name while it runs and plain does not. The form turns the variable into kInput
// on the generated item and then clears it, so that one function's mark does not stick to the next
// item.
TEST_F(FormScriptTest, NameFlagComesFromTheFunction) {
    struct Case {
        const char* function;
        uint32_t flags;
    };
    for (const Case& c : {Case{"fullName", FormInfo::kInput}, Case{"plain", 0}}) {
        auto form = Over(FormDoc({std::string("\\autotext S\nBy %") + c.function + "."}));
        form->Generate(0, nullptr, nullptr);
        ASSERT_EQ(form->ItemCount(), 1u);
        EXPECT_EQ(form->Item(0).flags, c.flags) << c.function;
        FormScriptValue isName;
        form->Program()->GetVariable("_is_name", isName);
        // ClearVariable stores an undefined value and leaves the member in place, so the test asks
        // for defined, not for the member's absence.
        EXPECT_FALSE(isName.defined);  // reset after use
        // Both cases share the card, and Generate has put its text there at 0xF000. Taking it off
        // lets the second case start from the same state as the first.
        card->RemoveField(card->FindField(kTextFieldType, 0xF000));
    }
}

// Three uses of a function's answer in one form: yes returns true and checks its item, twelve
// returns the number of the attribute to show, and plain returns a string, which does not count as
// a check.
TEST_F(FormScriptTest, ChecksAndFieldNamesByFunction) {
    auto form = Over(FormDoc({"\\text 12 Comment \\check yes\n\\text %twelve Twelve\n\\text 13 Plain \\check plain"}));
    form->Generate(0, nullptr, nullptr);
    ASSERT_EQ(form->ItemCount(), 3u);
    EXPECT_EQ(form->Item(0).flags, FormInfo::kInput | FormInfo::kChecked);
    EXPECT_STREQ(form->Item(0).caption, "Comment");
    // The check mark and the content are independent: the item is checked and still empty.
    EXPECT_EQ(form->IsItemEmpty(0), 1);
    // The item's attribute came from the integer 12 that the function returned, not from digits in
    // the template.
    EXPECT_EQ(form->Item(1).attribute, 12);
    EXPECT_EQ(form->Item(2).flags, FormInfo::kInput);
}

// The first command names a function that does not exist, so CallTextFunction answers 0 and
// neither a field nor an item remains. The second still gets 0xF401, not 0xF400: the field number
// follows the command's place among the script texts, not the count of successes.
TEST_F(FormScriptTest, ScriptTextsWithoutTheirFunctionLeaveNoTrace) {
    auto form = Over(FormDoc({"\\scripttext nosuch Caption\n\\scripttext caption2 Cap"}));
    ASSERT_EQ(form->SetupVariables(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    form->Generate(0, nullptr, nullptr);
    EXPECT_EQ(card->FindField(kTextFieldType, 0xF400), nullptr);
    EXPECT_NE(card->FindField(kTextFieldType, 0xF401), nullptr);
    ASSERT_EQ(form->ItemCount(), 1u);
    // caption2 gets the template's "Cap" as its second argument and returns "New " + "Cap", which
    // replaces the caption.
    EXPECT_STREQ(form->Item(0).caption, "New Cap");
    EXPECT_EQ(form->Item(0).type, kCmdScriptText);
}

TEST_F(FormScriptTest, StartScriptDecides) {
    // With an empty library the program starts without units, so the start script is the one unit
    // that runs and the value popped afterwards is its own.
    host.library.clear();
    struct Case {
        const char* source;
        int answer;
    };
    // A false answer refuses the form. The number 3 shows that a result other than false lets it
    // go on.
    for (const Case& c : {Case{"return false;", 0}, Case{"return true;", 1}, Case{"return 3;", 1}}) {
        auto formDoc = FormDoc({});
        const std::vector<uint8_t> unit = CompileUnit(c.source);
        auto* code = new BinField(kFormScript);
        // The form document carries the script as compiled code, not as source, so the unit goes
        // through CompileUnit before it is stored in the field.
        code->SetBytes(unit.data(), uint32_t(unit.size()));
        formDoc->AddField(code);
        auto form = Over(std::move(formDoc));
        const int32_t link = 7;
        EXPECT_EQ(form->SetupVariables(&link, nullptr, nullptr, nullptr, nullptr), c.answer) << c.source;
        FormScriptValue param;
        form->Program()->GetVariable("linkParam", param);
        // The link number reaches the script's variables as linkParam, and it is there even in the
        // case where the script answers false.
        EXPECT_EQ(param.intValue, 7);
    }
}

// Saved variables: {i16 name length, name, i16 kind, value}...
std::string Entry(const std::string& name, int16_t kind, const std::string& value) {
    std::string out;
    // The length goes first as two raw bytes in the machine's own order, and the name follows
    // without a terminator. On a little-endian machine Entry("a", 1, U32(5)) is the nine bytes 1 0
    // 'a' 1 0 5 0 0 0.
    const int16_t n = int16_t(name.size());
    out.append(reinterpret_cast<const char*>(&n), 2);
    out += name;
    out.append(reinterpret_cast<const char*>(&kind), 2);
    return out + value;
}
// Serves as the length before a text value and, as 0 or a negative number in the place of a name
// length, as the end of the list.
std::string I16(int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Kind 1 carries four bytes of integer, and kind 0 a length and its text. Kind 9 comes without a
// value and leaves no member, while the entries before it stay. A text length of -1 drops its own
// entry, so "b" is missing from the last case, but "a" is kept.
TEST_F(FormScriptTest, SavedVariablesAreRestoredUpToTheEnd) {
    struct Case {
        std::string stream;
        std::vector<std::string> members;  // "name=text"
    };
    const Case cases[] = {
        {I16(0), {}},
        {Entry("a", 1, U32(5)) + Entry("b", 0, I16(3) + "xyz") + Entry("c", 9, "") + I16(0), {"a=5", "b=xyz"}},
        // A negative length ends the list rather than reading past it.
        {Entry("a", 1, U32(5)) + I16(-2) + "zz", {"a=5"}},
        {Entry("a", 1, U32(5)) + Entry("b", 0, I16(-1) + "x"), {"a=5"}},
    };
    for (const Case& c : cases) {
        // The value points at the card and also holds the members restored by the previous case,
        // so a new card needs a new value. Otherwise a name from one case would show up in the
        // next.
        card = Card();
        value->Release();
        value = new TestDocValue(card.get());
        VirtualText stream;
        stream.Write(c.stream.data(), uint32_t(c.stream.size()));
        // Writing leaves the position at the end; without the rewind the form would find nothing
        // to read.
        stream.Seek(0);
        auto form = Over(FormDoc({}));
        EXPECT_EQ(form->SetupVariables(nullptr, nullptr, nullptr, &stream, nullptr), 1);
        std::vector<std::string> members;
        // Walks the names by index, so the comparison covers their order and would also catch a
        // member that was not expected.
        for (uint32_t i = 0; i < value->NameCount(); ++i) {
            FormScriptValue v;
            form->Program()->GetThisMember(value->NameAt(i).name.text, v);
            members.push_back(std::string(value->NameAt(i).name.text) + "=" + v.text);
        }
        EXPECT_EQ(members, c.members);
    }
}

// A program with canned answers for the script objects a form recognises
// among results: pictures, field objects and document lists.
class CannedProgram final : public FormProgram {
public:
    // Keeps bare pointers and takes no references: the test has to keep the picture and the card's
    // link field alive while a form uses the program.
    CannedProgram(PictureData* picture, TavrixField* link) : picture(picture), link(link) {}
    void SetThis(FormDocValue*) override {}
    // Answers 0 for an unknown name and for a caller that gives no result. "who" answers in two
    // parts: the text goes into the result, and the link has to be fetched from the variable _link
    // afterwards.
    int CallByName(const char* name, FormScriptValue* result) override {
        if (!result) return 0;
        if (strcmp(name, "pic") == 0) {
            result->defined = true;
            result->SetPicture(picture);
            return 1;
        }
        if (strcmp(name, "who") == 0) {
            result->defined = true;
            result->text = "Petrov";
            // From here until ClearVariable("_link"), GetVariable hands out the link field, just
            // as if the function had set the variable itself.
            linkSet = true;
            return 1;
        }
        return 0;
    }
    int CallTextFunction(const char*, DocTextField&, const char*, FormScriptValue&) override { return 0; }
    int CallListFunction(const char* name, FormScriptValue& result) override {
        if (strcmp(name, "found") != 0) return 0;
        result.isList = true;
        // Plain numbers with no saved documents behind them; the test counts the list's entries
        // and does not read them.
        result.documents.Insert(5);
        result.documents.Insert(6);
        return 1;
    }
    void GetVariable(const char* name, FormScriptValue& out) override {
        // The reset makes every other variable, _is_name included, come back undefined. For _link
        // just the field pointer is filled and defined is not set.
        out.Reset();
        if (strcmp(name, "_link") == 0 && linkSet) out.field = link;
    }
    void ClearVariable(const char* name) override {
        if (strcmp(name, "_link") == 0) linkSet = false;
    }
    void SetVariableInt(const char*, int32_t) override {}
    bool ThisHasMember(const char*) override { return false; }
    void GetThisMember(const char*, FormScriptValue& out) override { out.Reset(); }
    void SetThisMemberInt(const char*, int32_t) override {}
    void SetThisMemberText(const char*, const char*) override {}
    int CopyFromPrevious(ValObj*, const char*, bool) override { return 0; }
    void SetPrevious(ValObj*) override {}
    void SetStartScript(Stream&, uint32_t, DataBase*, uint16_t) override {}
    int RunStartScript(FormErrorCallback, void*, DocObjOwner*, Executor*) override { return 1; }

    PictureData* picture;
    TavrixField* link;
    bool linkSet = false;
};

class CannedHost final : public FormScriptHost {
public:
    // Installs itself and remembers the host it displaced, which the destructor puts back. Hosts
    // therefore have to be destroyed in the reverse order of their creation.
    CannedHost(PictureData* picture, TavrixField* link) : picture(picture), link(link) { old = SetFormScriptHost(this); }
    ~CannedHost() override { SetFormScriptHost(old); }
    std::unique_ptr<FormProgram> NewProgram(FormDocValue*, RunContext*) override {
        return std::make_unique<CannedProgram>(picture, link);
    }
    PictureData* picture;
    TavrixField* link;
    FormScriptHost* old;
};

using FormScriptObjectsTest = FormTest;

TEST_F(FormScriptObjectsTest, PicturesFieldLinksAndLists) {
    auto author = Card("Petrov");
    const uint32_t number = SaveDoc(*author);
    auto card = Card();
    AddLink(*card, kAuthor, number);
    auto* picture = new PictureData();
    // Placed between the card and the form on purpose: the link field belongs to the card, and the
    // form, declared after the host, is destroyed before it.
    CannedHost host(picture, card->FindField(kLinkFieldType, kAuthor));
    auto form = FormOver(*card, FormDoc({"\\autotext S\nA%pic|B by %who\n\\listscript found \\noweight"}));
    form->Generate(0, nullptr, nullptr);
    // Both commands write into one text field: the paragraph from \autotext is object 0 and the
    // list from \listscript is object 1.
    auto* out = dynamic_cast<DocTextField*>(card->FindField(kTextFieldType, 0xF000));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Count(), 2u);
    auto* p = dynamic_cast<DocObjText*>(out->ObjectAt(0));
    // The picture's place is a byte 0 with marker {0, 0}; the linked text a link run.
    EXPECT_EQ(BytesOf(p), std::string("A") + '\0' + "|B by " + '\0' + "Petrov\1");
    // One marker for each byte 0, in text order: first the picture's place, then the start of the
    // link run that the byte 1 closes.
    ASSERT_EQ(p->Markers().Count(), 2u);
    EXPECT_EQ(uint16_t(p->Markers()[0].kind), 0);
    EXPECT_EQ(uint16_t(p->Markers()[1].kind), kFormLinkRun);
    EXPECT_EQ(uint32_t(p->Markers()[1].value), number);
    ASSERT_EQ(form->ScriptPictures().size(), 1u);
    // The paragraph holds just a place for the picture; the object itself is found through the
    // form, and it is the same one the function returned, not a copy.
    EXPECT_EQ(form->ScriptPictures()[0]->Picture(), picture);
    auto* list = dynamic_cast<DocObjList*>(out->ObjectAt(1));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Documents().Count(), 2);
    EXPECT_EQ(list->Options(), 2u);
    EXPECT_EQ(list->Flags(), 0);
    // Gives back the reference the test has held since it created the picture.
    picture->Release();
}

}  // namespace
}  // namespace formtest
