// The template language: commands, field references, inserts, conditional
// parts, groups and escapes.
#include "FormFixture.h"

namespace formtest {
namespace {

// Expands small templates over two cards, one with tags and a number and one without, and compares
// the text, the returned code and the markers. Expand does the common work: it sets a cursor on
// the template, collects the output in a string and calls Form::ExpandText directly, so no items
// are generated. Inline mode handles conditional parts itself, the plain mode stops at their
// delimiters, and edit mode wraps values in runs tied to their fields. The command and reference
// readers are also tested on their own.
class FormTemplateTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        full = Card();
        // Three values of one attribute, so that joining with commas and repeating a group can be
        // told apart from a single value.
        for (const char* tag : {"one", "two", "three"}) AddString(*full, kTags, tag);
        AddString(*full, kNo, "12", kNumberFieldType);
        bare = Card();
    }

    // template expanded over doc into a string.
    std::string Expand(Doc& doc, const std::string& text, uint32_t flags, FormMarkers* markers = nullptr,
                       uint32_t* code = nullptr) {
        auto form = FormOver(doc, FormDoc({}));
        // The cursor points into the caller's text and does not copy it, so text must stay
        // unchanged until the expansion ends.
        FormCursor cursor(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
        std::string out;
        StringOutput output(out);
        Form::Expansion x;
        x.out = &output;
        x.flags = flags;
        // The card structure supplies the attribute definitions. A number without one, such as
        // %99, expands to nothing.
        x.attributes = database->Structure()->FindByNumber(kCards);
        x.markers = markers;
        const uint32_t result = form->ExpandText(cursor, x);
        if (code) *code = result;
        return out;
    }

    std::unique_ptr<Doc> full;
    std::unique_ptr<Doc> bare;
};

TEST_F(FormTemplateTest, InlineExpansion) {
    struct Case {
        const char* text;
        bool full;
        const char* expected;
    };
    // A part in angle brackets is kept if its reference yields a value, and otherwise goes with
    // its literal text: "<No. %3>" gives "No. 12" on the full card and nothing on the bare one. In
    // a group the whole part is written once for each value, "; " included, while a bare %2 joins
    // the values with ", ".
    const Case cases[] = {
        {"\\text12", true, "text12"},                      // no command: the backslash escapes
        {"%1(Title) wrote", true, "Smith wrote"},         // the comment is skipped
        {"<No. %3>", true, "No. 12"},
        {"<No. %3>", false, ""},                          // no value: the part goes
        {"<Date: %7>", true, ""},
        {"<\\group %2; >", true, "one; two; three; "},  // one pass per value
        {"<\\group %2; >", false, ""},
        {"<\\group %32766 >", true, "2000000123 "},     // nothing the set tracks: one pass
        {"%2", true, "one, two, three"},
        {"No %32766.", true, "No 2000000123."},
        {"a\\<b\\%c\\\\d\\{", true, "a<b%c\\d{"},
        {"{x}", true, "{x}"},
        {"%99 and %nosuch", true, " and "},              // no definition, no function
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.full ? *full : *bare, c.text, kFormInline), c.expected) << c.text;
}

TEST_F(FormTemplateTest, CommandsAndReferences) {
    struct Case {
        const char* text;
        uint32_t command;
    };
    // Names match in any letter case and must not run on into a letter or digit: "\check<" is a
    // command, "\text12" and "\textual" are not.
    const Case commands[] = {{"\\TEXT 12", kCmdText},     {"\\AutoText x", kCmdAutoText}, {"\\check<", kCmdCheck},
                             {"\\text12", kCmdNone},      {"\\textual", kCmdNone},       {"x", kCmdNone}};
    for (const Case& c : commands) {
        FormCursor cursor(reinterpret_cast<const uint8_t*>(c.text), uint32_t(strlen(c.text)));
        EXPECT_EQ(FormCommand::Lookup(cursor), c.command) << c.text;
    }

    const std::string ref = "%1(Title) rest";
    FormCursor cursor(reinterpret_cast<const uint8_t*>(ref.data()), uint32_t(ref.size()));
    std::string name;
    EXPECT_EQ(FormReader::ReadFieldRef(cursor, &name), 1u);
    // The comment in brackets belongs to the reference: "%1(Title)" is nine characters, so the
    // cursor rests on the blank before "rest".
    EXPECT_EQ(cursor.Tell(), 9u);
    const std::string fn = "% fullName(x)";
    FormCursor byName(reinterpret_cast<const uint8_t*>(fn.data()), uint32_t(fn.size()));
    // A reference by name answers 0 and puts the name in the string. The blank after the percent
    // sign is skipped, and the name stops at the bracket.
    EXPECT_EQ(FormReader::ReadFieldRef(byName, &name), 0u);
    EXPECT_EQ(name, "fullName");
    // Skipping blanks must not cross the line end, or the 12 that starts the next line would be
    // taken as this line's reference.
    const std::string eol = " \n12";
    FormCursor atEnd(reinterpret_cast<const uint8_t*>(eol.data()), uint32_t(eol.size()));
    EXPECT_EQ(FormReader::ReadFieldRef(atEnd, &name), 0u);
    EXPECT_EQ(atEnd.Peek(), '\n');

    const std::string caption = "  Summary of it  \nnext";
    FormCursor word(reinterpret_cast<const uint8_t*>(caption.data()), uint32_t(caption.size()));
    // Takes the rest of the line, inner blanks kept and outer ones trimmed; the token read after
    // it comes from the next line.
    EXPECT_EQ(FormReader::ReadWord(word), "Summary of it");
    EXPECT_EQ(FormReader::ReadToken(word), "next");
}

TEST_F(FormTemplateTest, OutsideInlineModeDelimitersEndTheExpansion) {
    struct Case {
        const char* text;
        uint32_t code;
        const char* written;
    };
    // The code tells the caller which delimiter stopped the expansion. kExpandWrote is added when
    // a reference produced text, as in "%1{", but not for literal text such as the "a" of "a<b".
    // Reaching the end of the template gives 0.
    const Case cases[] = {{"a<b", kExpandLess, "a"},       {"a>b", kExpandGreater, "a"},
                          {"%1{", kExpandOpen | kExpandWrote, "Smith"}, {"}", kExpandClose, ""},
                          {"a\\list 4", kExpandCommand, "a"}, {"\\text12", 0, "text12"}};
    for (const Case& c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(Expand(*full, c.text, 0, nullptr, &code), c.written) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

TEST_F(FormTemplateTest, EditModeWritesAnchoredRunsAndPlaceholders) {
    FormMarkers markers;
    const std::string out = Expand(*full, "%7", kFormEdit, &markers);
    EXPECT_EQ(out, std::string(1, '\0') + kEmptyFieldForm + "\1");
    ASSERT_EQ(markers.Count(), 1u);
    EXPECT_EQ(uint16_t(markers[0].kind), kFormAnchorRun);
    // There is no field to point at, so the anchor carries the attribute number above a base
    // value, which tells an editor what to create.
    EXPECT_EQ(uint32_t(markers[0].value), kMissingFieldAnchor + kDate);

    // Values are runs anchored on their fields, then one placeholder.
    FormMarkers tags;
    const std::string three = Expand(*full, "%2", kFormEdit, &tags);
    // Three values and one placeholder for a further one make four runs, and the separator is
    // written before the placeholder too.
    ASSERT_EQ(tags.Count(), 4u);
    auto run = [](const std::string& text) { return std::string(1, '\0') + text + "\1"; };
    EXPECT_EQ(three, run("one") + ", " + run("two") + ", " + run("three") + ", " + run(kEmptyFieldForm));
    TavrixField* second = full->NextField(full->FindField(kStringFieldType, kTags));
    // The second run leads back to the second tag itself, not just to the attribute. The
    // placeholder's anchor leads to no field.
    EXPECT_EQ(FieldOfAnchor(*full, tags[1].value), second);
    EXPECT_EQ(FieldOfAnchor(*full, tags[3].value), nullptr);
}

TEST_F(FormTemplateTest, LinkValuesBecomeLinkRuns) {
    auto author = Card("Petrov");
    // The author has to be saved first, since the link stores the number that saving gives it.
    const uint32_t number = SaveDoc(*author);
    AddLink(*full, kAuthor, number);
    FormMarkers markers;
    // The length is given because the text contains a byte 0, where a plain literal would end: 3
    // for "by ", 1, 6 for "Petrov" and 1 make 11.
    EXPECT_EQ(Expand(*full, "by %4", 0, &markers), std::string("by \0Petrov\1", 11));
    ASSERT_EQ(markers.Count(), 1u);
    EXPECT_EQ(uint16_t(markers[0].kind), kFormLinkRun);
    EXPECT_EQ(uint32_t(markers[0].value), number);
}

}  // namespace
}  // namespace formtest
