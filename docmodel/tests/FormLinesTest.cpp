// List lines and the information text.
#include "FormFixture.h"

namespace formtest {
namespace {

using FormLinesTest = FormTest;

std::string TextOf(VirtualText* text) {
    if (!text) return "<null>";
    std::string out(text->Size(), '\0');
    text->Seek(0);
    if (!out.empty()) text->Read(out.data(), uint32_t(out.size()), MustFill::Yes);
    return out;
}

TEST_F(FormLinesTest, WithoutALineTemplateTheNameIsTheLine) {
    auto named = Card("Smith");
    std::string line = "> ";
    FormMarkers markers;
    EXPECT_EQ(FormOver(*named, FormDoc({}))->WriteListItem(line, 0, &markers), 1);
    EXPECT_EQ(line, "> Smith");
    EXPECT_EQ(markers.Count(), 0u);

    auto nameless = Card("");
    line.clear();
    EXPECT_EQ(FormOver(*nameless, FormDoc({}))->WriteListItem(line, 0, &markers), 0);
    EXPECT_EQ(line, "");
}

TEST_F(FormLinesTest, ALineWithoutTheNameIsAnchoredToTheNameField) {
    auto card = Card("Smith");
    AddString(*card, kNo, "12", kNumberFieldType);
    TavrixField* name = card->FindField(kStringFieldType, kNameField);
    auto run = [](const std::string& inside) { return std::string(1, '\0') + inside + "\1"; };

    std::string line;
    FormMarkers markers;
    EXPECT_EQ(FormOver(*card, FormDoc({}, "No %3"))->WriteListItem(line, 0, &markers), 1);
    EXPECT_EQ(line, run("No " + run("12")));
    ASSERT_EQ(markers.Count(), 2u);
    EXPECT_EQ(uint16_t(markers[0].kind), kFormAnchorRun);
    EXPECT_EQ(FieldOfAnchor(*card, markers[0].value), name);
    EXPECT_EQ(FieldOfAnchor(*card, markers[1].value), card->FindField(kNumberFieldType, kNo));

    // A line that shows the name is left as it is; without markers no runs.
    line.clear();
    markers.Free();
    EXPECT_EQ(FormOver(*card, FormDoc({}, "%1(Name)"))->WriteListItem(line, 0, &markers), 1);
    EXPECT_EQ(line, run("Smith"));
    EXPECT_EQ(markers.Count(), 1u);
    line.clear();
    EXPECT_EQ(FormOver(*card, FormDoc({}, "No %3"))->WriteListItem(line, 0, nullptr), 1);
    EXPECT_EQ(line, "No 12");
}

TEST_F(FormLinesTest, InformationSectionsChosenByConditions) {
    // Windows-1251: "Petrov" in capitals, and in lower case but the first letter.
    auto author = Card("\xCF\xC5\xD2\xD0\xCE\xC2");
    const uint32_t number = SaveDoc(*author);
    const std::string info = "%2 any\nHas tags\n%3\n%4 \xCF\xE5\xF2\xF0\xEE\xE2\nBy %4\nand <%7>more\n%1\nNamed";

    auto card = Card();
    AddLink(*card, kAuthor, number);
    auto form = FormOver(*card, FormDoc({}, "", info));
    VirtualText* text = form->GetTemplateText();
    EXPECT_EQ(TextOf(text), "By \xCF\xC5\xD2\xD0\xCE\xC2\nand more");
    // Built once: later calls answer the same text whatever changed.
    card->RemoveField(card->FindField(kLinkFieldType, kAuthor));
    EXPECT_EQ(form->GetTemplateText(), text);
    EXPECT_EQ(TextOf(form->GetTemplateText()), "By \xCF\xC5\xD2\xD0\xCE\xC2\nand more");

    auto tagged = Card();
    AddString(*tagged, kTags, "x");
    EXPECT_EQ(TextOf(FormOver(*tagged, FormDoc({}, "", info))->GetTemplateText()), "Has tags");

    // Nothing holds (field 1 is a string too, but the name section is last):
    // a card without name, tags or author has no information text.
    auto plain = Card("");
    auto none = FormOver(*plain, FormDoc({}, "", info));
    EXPECT_EQ(none->GetTemplateText(), nullptr);
    EXPECT_EQ(none->GetTemplateText(), nullptr);
}

}  // namespace
}  // namespace formtest
