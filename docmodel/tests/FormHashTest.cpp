// Finding the form of a document and keeping form documents cached.
#include "FormFixture.h"

namespace formtest {
namespace {

// Looks up the form of a document and checks where it came from: the document's own form link, a
// table of forms by area, a search, or a form generated from the area's fields. A lookup hands
// back a holder with a reference the caller must release; FormName does that after reading the
// name. The counter below links the search wrapper to the tests, so a lookup that searched can be
// told from one the cache answered. The later tests drop cached forms by change notice, trimming,
// a save in another process and a new volume.
int searches = 0;
// Passes its arguments on unchanged, so results match the plain link search and just the count is
// added.
int CountingSearch(TavrixFields& card, DocArray& result, DataBase* database, const DocArray* restriction,
                   DataBaseYield* progress, DataBaseYield* monitor) {
    ++searches;
    return doc_test::LinkIndexSearch(card, result, database, restriction, progress, monitor);
}

class FormHashTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // The counter is global, so a count left by an earlier test would spoil the exact numbers
        // expected here.
        searches = 0;
        SetTemplateSearch(CountingSearch);
    }
};

TEST_F(FormHashTest, FormLinkToAnotherAreaFallsBackToTheAreaForm) {
    const uint32_t areaForm = SaveForm("Card form", {kCards});
    auto other = Card("Not a form");
    const uint32_t notAForm = SaveDoc(*other);
    auto card = Card();
    // The link leads to a saved document of area 10, not of the form area, so having a valid
    // target is not enough.
    AddLink(*card, kFormLinkField, notAForm);
    SharedDoc* form = Hash().GetForm(*card);
    // Read the number first: FormName gives up the reference.
    EXPECT_EQ(form->Get()->Number(), areaForm);
    EXPECT_EQ(FormName(form), "Card form");
}

TEST_F(FormHashTest, AreaFormIsSearchedOnceThenTakenFromTheAreaTable) {
    // Area 10 is the second of the two links, so the search must match repeated values too.
    const uint32_t number = SaveForm("Card form", {kBare, kCards});
    auto card = Card();
    EXPECT_EQ(FormName(Hash().GetForm(*card)), "Card form");
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(Hash().AreaForm(kCards), number);
    EXPECT_EQ(FormName(Hash().GetForm(*card)), "Card form");
    EXPECT_EQ(searches, 1);
}

TEST_F(FormHashTest, WithoutAnyFormTheDefaultFormIsGenerated) {
    auto card = Card();
    SharedDoc* form = Hash().GetForm(*card);
    Doc& doc = *form->Get();
    EXPECT_EQ(doc.Area(), kFormArea);
    EXPECT_EQ(doc.Number(), kBuiltinDocumentBase + kCards);
    EXPECT_EQ(doc.FindField(kLinkFieldType, kFormAreas)->GetValue(), kAreaLinkBase + kCards);
    auto* screen = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kFormScreen));
    auto* line = dynamic_cast<DocTextField*>(doc.FindField(kTextFieldType, kFormListLine));
    ASSERT_TRUE(screen && line);
    // Of the two text fields of area 10, the one defined with 0 gets an item; the one defined with
    // 2 stays out.
    EXPECT_EQ(Paragraphs(*screen), std::vector<std::string>{"\\text 12 Comment\n"});
    EXPECT_EQ(Paragraphs(*line), std::vector<std::string>{"%1(Name)"});
    EXPECT_FALSE(doc.IsModified());
    // The second lookup of the area finds the generated form cached.
    SharedDoc* again = Hash().GetForm(*card);
    // The same holder comes back with a reference of its own, hence two releases.
    EXPECT_EQ(again, form);
    EXPECT_EQ(Hash().Count(), 1u);
    again->Release();
    form->Release();

    auto bare = Card("Bare", kBare);
    SharedDoc* bareForm = Hash().GetForm(*bare);
    screen = dynamic_cast<DocTextField*>(bareForm->Get()->FindField(kTextFieldType, kFormScreen));
    ASSERT_TRUE(screen);
    // Area 11 has no text field, which gives one empty paragraph rather than none.
    EXPECT_EQ(Paragraphs(*screen), std::vector<std::string>{""});
    bareForm->Release();
}

TEST_F(FormHashTest, ChangeNotificationDropsTheCachedForm) {
    const uint32_t number = SaveForm("Card form", {kCards});
    auto card = Card();
    // Releasing at once leaves the cache's own reference, so the form can still be found.
    Hash().GetForm(*card)->Release();
    ASSERT_NE(Hash().Find(number), nullptr);
    Hash().OnDocumentChanged(number, kCards);  // another area: not a form
    EXPECT_NE(Hash().Find(number), nullptr);
    Hash().OnDocumentChanged(number, kFormArea);
    EXPECT_EQ(Hash().Find(number), nullptr);
    // A holder a caller keeps outlives the cache's reference.
    SharedDoc* kept = Hash().GetForm(*card);
    Hash().OnDocumentChanged(number, kFormArea);
    EXPECT_EQ(FormName(kept), "Card form");
}

TEST_F(FormHashTest, PoolRequestsTrimTheOldestFormDownToFour) {
    std::vector<uint32_t> forms;
    for (int i = 0; i < 5; ++i) {
        Doc form(database.get());
        form.SetArea(kFormArea);
        AddString(form, kFormName, ("form " + std::to_string(i)).c_str());
        AddLink(form, kFormAreas, kAreaLinkBase + kCards);
        forms.push_back(Save(form));
    }
    // The cards link to different forms, so five lookups cache five, and forms[0] is the oldest.
    for (uint32_t number : forms) {
        auto card = Card();
        AddLink(*card, kFormLinkField, number);
        Hash().GetForm(*card)->Release();
    }
    ASSERT_EQ(Hash().Count(), 5u);
    // The result is the number dropped: 1 going from five to four, then 0.
    EXPECT_EQ(Hash().TrimCache(), 1);
    EXPECT_EQ(Hash().Find(forms[0]), nullptr);
    EXPECT_EQ(Hash().Count(), 4u);
    EXPECT_EQ(Hash().TrimCache(), 0);
}

// The cache holds while the database stands; a form that another process
// saves for the area (no notice of it reaches this one) serves the next
// lookup.
TEST_F(FormHashTest, AFormSavedByAnotherProcessServesTheNextLookup) {
    auto card = Card();
    for (int lookup = 0; lookup < 2; ++lookup) {
        SharedDoc* generated = Hash().GetForm(*card);
        EXPECT_EQ(generated->Get()->Number(), kBuiltinDocumentBase + kCards);
        generated->Release();
    }
    // Two lookups cost one search, so finding no saved form is remembered as well.
    EXPECT_EQ(searches, 1);
    const std::string path = Path("f.db4");
    ASSERT_EQ(InOtherProcess([&] {
                  DataBase own;
                  AddOwnVolume(own, path);
                  Doc form(&own);
                  form.SetArea(kFormArea);
                  AddString(form, kFormName, "Their form");
                  AddLink(form, kFormAreas, kAreaLinkBase + kCards);
                  AddText(form, kFormListLine, {"%1"});
                  Save(form);
              }),
              "ok");
    EXPECT_EQ(FormName(Hash().GetForm(*card)), "Their form");
    // The count going from 1 to 2 shows that the remembered answer was given up and the volume
    // searched again.
    EXPECT_EQ(searches, 2);
}

TEST_F(FormHashTest, AttachingAVolumeEmptiesTheCache) {
    SaveForm("Card form", {kCards});
    auto card = Card();
    Hash().GetForm(*card)->Release();
    ASSERT_EQ(Hash().Count(), 1u);
    DefAreas* structure = FormStructure();
    MakeVolumeFile(Path("g.db4"), structure);
    structure->Release();
    database->AddVolume(Path("g.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    // Both the holders and the area table are emptied; 0 means no form is known for the area.
    EXPECT_EQ(Hash().Count(), 0u);
    EXPECT_EQ(Hash().AreaForm(kCards), 0u);
}

}  // namespace
}  // namespace formtest
