// The script "Document": it holds the host's document without owning it, rebinds by short or full read, and number
// zero stays empty.
#include "scriptlib/DocVal.h"

#include <gtest/gtest.h>

#include "DocModelFixture.h"
#include "testsupport/RaisedBy.h"
#include "database/fields/StringField.h"

namespace {

using docmodel_test::DocModelTest;
using docmodel_test::kArea;

// Exercises DocVal straight from C++, without running a script: over a caller's Doc, as a copy,
// through Load in both read modes, and in storage the caller owns. SavedDocument supplies the
// stored record for the reload test, with a name and a text so that a short read and a full one
// differ. The tests take Doc::LiveCount() at the start and compare it at the end, so a holder that
// keeps a Doc alive too long shows up as a difference.
class DocValTest : public DocModelTest {
protected:
    uint32_t SavedDocument() {
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kNameField, "first");
        auto* text = static_cast<DocTextField*>(doc.GetTextField(docmodel_test::kText, 1));
        Paragraph(*text, "body text");
        return Save(doc);
    }
};

TEST_F(DocValTest, HoldsTheHostsDocumentWithoutOwningIt) {
    const int32_t before = Doc::LiveCount();
    {
        Doc doc(database.get());
        doc.SetNumber(42);
        {
            auto* value = new DocVal(&doc);
            auto* copy = new DocVal(*value);
            EXPECT_EQ(copy->Document(), &doc);
            EXPECT_EQ(value->Number(), 42u);
            EXPECT_STREQ(value->ClassObject() ? static_cast<ClassObj*>(value->ClassObject())->Name() : "",
                         "Document");
            // The original goes first, which shows that the copy has its own hold on the binding:
            // it still answers 42.
            value->Release();
            EXPECT_EQ(copy->Number(), 42u);
            copy->Release();
        }
        EXPECT_EQ(doc.Number(), 42u);
    }
    EXPECT_EQ(Doc::LiveCount(), before);

    auto* empty = new DocVal();
    EXPECT_EQ(empty->Document(), nullptr);
    EXPECT_EQ(empty->Number(), 0u);
    EXPECT_EQ(empty->FieldOfAttribute(kNameField), nullptr);
    empty->Release();
}

TEST_F(DocValTest, RebindReadsShortOrFullAndNumberZeroStaysEmpty) {
    const uint32_t number = SavedDocument();
    // Taken after SavedDocument has returned and its own Doc is gone, so the count covers only
    // what the DocVal objects create.
    const int32_t before = Doc::LiveCount();
    auto* value = new DocVal();
    value->Load(number, database.get(), true);
    ASSERT_NE(value->Document(), nullptr);
    EXPECT_EQ(value->Number(), number);
    EXPECT_EQ(value->Document()->ReadMode(), 1);
    EXPECT_EQ(value->Document()->FindFieldOfType(kTextFieldType), nullptr);  // short data only
    ASSERT_NE(value->FieldOfAttribute(kNameField), nullptr);

    // With a second user of the short-read document, the full Load has to give value another Doc
    // instead of changing the one the copy still holds.
    auto* shared = new DocVal(*value);
    value->Load(number, database.get(), false);
    EXPECT_EQ(value->Document()->ReadMode(), 0);
    EXPECT_NE(value->Document()->FindFieldOfType(kTextFieldType), nullptr);
    EXPECT_NE(shared->Document(), value->Document());  // the old holder lives on with its other user
    EXPECT_EQ(shared->Number(), number);
    shared->Release();

    value->Load(0, database.get(), false);
    ASSERT_NE(value->Document(), nullptr);
    EXPECT_EQ(value->Number(), 0u);
    EXPECT_EQ(value->Document()->FirstField(), nullptr);

    // No document was saved under this number, so the read raises 603. The live count below covers
    // this failed load too.
    EXPECT_EQ(CodeOf([&] { value->Load(number + 1000, database.get(), false); }), 603);
    value->Release();
    EXPECT_EQ(Doc::LiveCount(), before);
}

TEST_F(DocValTest, DestroyDocValEndsAnElementMadeInPlace) {
    const int32_t before = Doc::LiveCount();
    // The array owns the memory, so the objects are made by placement new and ended by
    // DestroyDocVal instead of Release.
    alignas(DocVal) unsigned char storage[2][sizeof(DocVal)];
    auto* first = new (storage[0]) DocVal();
    auto* second = new (storage[1]) DocVal();
    first->Load(0, database.get(), false);
    second->Load(0, database.get(), true);
    // Number zero still gives each holder an empty Doc, in full and in short mode alike, hence two
    // more alive.
    EXPECT_EQ(Doc::LiveCount(), before + 2);
    DestroyDocVal(first);
    DestroyDocVal(second);
    EXPECT_EQ(Doc::LiveCount(), before);
}

}  // namespace
