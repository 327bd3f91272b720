// The script "List", "Condition" and "ListIterator" over a volume of named
// and dated documents made by the test.
#include <string>
#include <vector>

#include "ScriptDataBaseFixture.h"
#include "core/PackedDate.h"
#include "database/app/Update.h"
#include "database/wordindex/WordsPositions.h"
#include "database/fields/DateField.h"
#include "script/DocumentRunner.h"
#include "scriptlib/DocList.h"
#include "search/SearchEngine.h"

namespace {

using namespace scriptdb;

// Builds one volume of 30 acts whose name order is the reverse of their number order, then
// queries, sorts, walks and stores lists of them from script source. Each act's name, date, number
// and link follow from its index k, so every expected count can be worked out from k. Text and
// Fails share one run per test, and a list or iterator made in one call is still there in the
// next. RegisterSearchEngine runs once for the suite, while the word index and global scope are
// set up for each test.
constexpr uint16_t kDateAttribute = 5;
constexpr int kDocuments = 30;

// Names in an order other than the numbers': "Fxx Word" with xx falling.
std::string NameOf(int k) {
    static const char* const words[] = {"ALPHA", "BETA", "GAMMA"};
    char text[40];
    // Act 0 is "F30 ALPHA" and act 29 is "F01 GAMMA". The two-digit padding matters: without it
    // "F10" would sort before "F2" and name order would no longer be k falling.
    snprintf(text, sizeof text, "F%02d %s", kDocuments - k, words[k % 3]);
    return text;
}

class DocListTest : public ScriptDataBaseTest {
protected:
    static void SetUpTestSuite() {
        ScriptDataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        RegisterWordIndex();
        CreateGlobalScope();
    }
    void TearDown() override {
        run.reset();
        ReleaseGlobalScope();
        ScriptDataBaseTest::TearDown();
        // Cleared last, after the base class has taken down the database that may use it.
        SetWordIndexFactory(nullptr);
    }

    // One volume: kDocuments acts, act k named NameOf(k), dated day k + 1 of
    // January 2020, numbered "12k" and linked to kind k % 2 + 1 (documents
    // of area 1003 saved first); a run over it.
    void Prepare() {
        DefAreas* structure = TestStructure();
        // The attribute has to be in the structure before the volume file is made from it.
        structure->FindByNumber(kActs)->AddAttribute(kDateAttribute,
                                                     Attribute("date", kDateFieldType, DefNumField::kIndexed));
        std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        // Attribute 3, the link to a kind, is added by hand to the indexed ones, since the tests
        // put conditions on it.
        indexed.push_back({kActs, 3});
        MakeVolumeFile(Path("list.db4"), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        Open({Path("list.db4")});
        // The kinds come first because each act's link field needs the number of a saved kind.
        kinds = {Save(kKinds, "first kind"), Save(kKinds, "second kind")};
        for (int k = 0; k < kDocuments; ++k) {
            Doc doc(database.get());
            doc.SetArea(kActs);
            doc.SetStringField(1, NameOf(k).c_str());
            doc.AddField(new NumberField(("12" + std::to_string(k)).c_str(), 2));
            doc.AddField(new LinkField(3, kinds[k % 2]));
            doc.AddField(new DateField(kDateAttribute, MakePackedDate(2020, 1, k + 1)));
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            // The number is taken after the save has ended; acts[k] is how the tests get from an
            // index to a document.
            acts.push_back(doc.Number());
        }
        run = std::make_unique<SourceRun>(database.get());
    }
    std::string Text(const std::string& source) {
        // A script error becomes text such as "error 650 ", so it shows up as a failed comparison
        // naming the code and doesn't end the test with an exception.
        try {
            return run->Text(source);
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code()) + " " + (e.Text() ? e.Text() : "");
        }
    }
    int32_t Fails(const std::string& source) { return run->Fails(source); }

    std::vector<uint32_t> kinds, acts;
    std::unique_ptr<SourceRun> run;
};

TEST_F(DocListTest, HandBuiltSetsAndEmptyQueries) {
    Prepare();
    EXPECT_EQ(Text("L = new List(); return L.Size + ' ' + (L.Area == null);"), "0 True");
    const std::string a = std::to_string(acts[5]), b = std::to_string(acts[1]), c = std::to_string(acts[9]);
    // Acts 5, 1 and 9 go in and come out as 1, 5, 9: a list with no order set is walked by
    // document number, not in the order of adding.
    EXPECT_EQ(Text("L.Add(" + a + "); L.Add(" + b + "); L.Add(" + c + "); s = L.Size + ':';"
                   "for (i in L) s = s + ' ' + L.NumDocByOrder(i); return s;"),
              "3: " + b + " " + a + " " + c);
    // Index gives a position counted from zero, and null for a document that isn't in the list.
    EXPECT_EQ(Text("return L.Index(" + b + ") + ' ' + (L.Index(1) == null) + ' ' + L[0].constructor;"), "0 True Document");
    // An area with no conditions searches its whole area.
    EXPECT_EQ(Text("L = new List(10); return L.Size;"), std::to_string(kDocuments));
    // A condition makes the next access run the query, replacing the set.
    EXPECT_EQ(Text("L = new List(10); L.Add(" + a + "); L.AddCondition(2, '125'); return L.Size + ' ' + L.NumDocByOrder(0);"),
              "1 " + a);
}

// Act k is dated January k + 1, so 3 to 7 January covers k = 2 to 6, five acts. With the bounds
// crossed, from 7 and to 3, the operation becomes 4 and only the days strictly between, 4 to 6
// January, drop out: 30 - 3 = 27. The same day twice folds into operation 0, a single day.
TEST_F(DocListTest, BuildingTheQuery) {
    Prepare();
    const std::string kind = std::to_string(kinds[0]);
    // For "121*" the matches are "121" (k = 1) and "1210" to "1219" (k = 10 to 19), eleven in all.
    // Even k link to the first kind, which gives 15, and every third name has ALPHA, which gives
    // 10.
    struct Case {
        std::string source;
        // Either the script's result as text or, for a script that must fail, its error code in
        // digits.
        std::string expected;
    } cases[] = {
        // from, then to; to before from; the same day twice.
        {"L.AddCondition(5, '03.01.2020', 2); L.AddCondition(5, '07.01.2020', 1); "
         "return L.Condition(5).Operation + ' ' + L.Size;", "3 5"},
        {"L.AddCondition(5, '07.01.2020', 2); L.AddCondition(5, '03.01.2020', 1); "
         "return L.Condition(5).Operation + ' ' + L.Size;", "4 27"},
        {"L.AddCondition(5, '07.01.2020', 2); L.AddCondition(5, '07.01.2020', 1); "
         "return L.Condition(5).Operation + ' ' + L.Size;", "0 1"},
        // A number with "*" begins with the digits; "*" alone adds nothing.
        {"L.AddCondition(2, '121*'); return L.Condition(2).Operation + ' ' + L.Size;", "3 11"},
        {"L.AddCondition(2, '*'); return (L.Condition(2) == null) + ' ' + L.Size;", "True 30"},
        {"L.AddCondition(2, '1215'); return L.Condition(2).Operation + ' ' + L.Size;", "0 1"},
        // Words of the name; a string field has no "Condition".
        {"L.AddCondition(1, 'ALPHA'); return L.Size + ' ' + (L.Condition(1) == null);", "10 True"},
        {"L.AddCondition(3, " + kind + "); c = L.Condition(3); "
         "return c.Operation + ' ' + c.Links.Size + ' ' + c.Links.NumDocByOrder(0) + ' ' + L.Size;",
         "0 1 " + kind + " 15"},
        {"K = new List(); K.Add(" + kind + "); L.AddCondition(3, K, 2); "
         "return L.Condition(3).Operation + ' ' + L.Size;", "2 15"},
        // A syntax error is kept and adds nothing; the next condition clears it.
        {"L.AddCondition(1, 'ALPHA & (BETA'); e = L.Error > 0 && L.ErrorSize >= 0 && L.ErrorPos >= 0; "
         "s = e + ' ' + L.Size; L.AddCondition(1, 'BETA'); return s + ' ' + L.Error + ' ' + L.Size;", "True 30 0 10"},
        // A list linked to itself runs first and keeps its card sound.
        {"L.AddCondition(2, '1215'); L.AddCondition(3, L); return L.Condition(3).Operation + ' ' + L.Size;", "0 0"},
        {"L.AddCondition(5, 'never'); return 1;", "7002"},
        {"L.AddCondition(3, 'x'); return 1;", "7002"},
    };
    // Each case starts from a new list, so no condition leaks into the next. In the case linked to
    // itself the inner list finds act 15, but acts link only to kinds, so no act links to it and
    // the size is 0.
    for (const Case& c : cases) {
        run->Text("L = new List(10);");
        const int32_t code = run->Fails(c.source);
        // A code of 0 means that the script ran, and then its last result is compared in place of
        // the code.
        EXPECT_EQ(code ? std::to_string(code) : run->lastText, c.expected) << c.source;
    }
}

// The search within another list can be counted by hand: ALPHA needs k divisible by 3 and "121*"
// needs k = 1 or 10 to 19, which leaves 12, 15 and 18. There n is set to 0 after the plain
// A.Find(), so the count comes from the second search alone.
TEST_F(DocListTest, OrderReverseIndexAndContext) {
    Prepare();
    // Order takes one number or an array and reads back in the form it was given.
    EXPECT_EQ(Text("L = new List(10); L.Order = 5; s = L.Order; L.Order = new Array(5, 7); "
                   "return s + ' ' + L.Order.length + ' ' + L.Order[1];"),
              "5 2 7");
    EXPECT_EQ(Fails("L.Order = 'x';"), kErrCannotCast);
    // By name: F01 (act 29) first; reversed: F30 (act 0) first.
    EXPECT_EQ(Text("L.Order = 1; return L.NumDocByOrder(0) + ' ' + L.Index(" + std::to_string(acts[29]) + ") + ' ' + "
                   "L[0].constructor;"),
              std::to_string(acts[29]) + " 0 Document");
    // Reversing changes which document each position gives but not the size.
    EXPECT_EQ(Text("L.isReverse = true; return L.isReverse + ' ' + L.NumDocByOrder(0) + ' ' + L.Size;"),
              "True " + std::to_string(acts[0]) + " 30");
    // Valid positions run from 0 to Size - 1, so Size itself is the first one out of bounds.
    EXPECT_EQ(Fails("return L.CRC(L.Size);"), kErrBounds);
    EXPECT_EQ(Text("return L.CRC(0) >= 0;"), "True");
    // Size can be read but not assigned, and the attempt is reported as an unknown member.
    EXPECT_EQ(Fails("L.Size = 3;"), kErrUnknownMethod);

    EXPECT_EQ(Text("L.Context = 'alpha beta'; s = L.Context; L.Context = undefined; return s + ' ' + (L.Context == null);"),
              "alpha beta True");
    // Find within another list keeps the intersection; a progress function is called.
    EXPECT_EQ(Text("A = new List(10); A.AddCondition(1, 'ALPHA'); B = new List(10); B.AddCondition(2, '121*'); "
                   "function tick(a, b, c) { n = n + 1; } A.Find(); n = 0; A.Find(B, tick); return A.Size + ' ' + (n > 0);"),
              "3 True");
}

// Setting L.Area throws away the query card that c was taken from. The script may still hold c, so
// reading it must give null and not reach into the freed card.
TEST_F(DocListTest, ConditionOfACardLetGoReadsUndefined) {
    Prepare();
    EXPECT_EQ(Text("L = new List(10); L.AddCondition(5, '03.01.2020'); c = L.Condition(5); s = c.Operation; "
                   "L.Area = 10; return s + ' ' + (c.Operation == null);"),
              "0 True");
    EXPECT_EQ(Fails("c.Operation = 1;"), kErrUnknownMethod);
}

TEST_F(DocListTest, IteratorOverEmptyAndThreeDocuments) {
    Prepare();
    // On an empty list all four moves return False and the document, weight and CRC read as null.
    // False from next() or prev() therefore doesn't prove that there is a current document.
    EXPECT_EQ(Text("E = new List(); I = new ListIterator(E); "
                   "out = ''; out = out + (I.first()) + ','; out = out + (I.last()) + ','; out = out + (I.next()) + ','; out = out + (I.prev()) + ','; out = out + (I.numDoc == null) + ','; out = out + (I.weight == null) + ','; out = out + (I.CRC == null) + ','; return out;"),
              "False,False,False,False,True,True,True,");
    const std::string a = std::to_string(acts[3]), b = std::to_string(acts[4]), c = std::to_string(acts[5]);
    // On a filled list first(), last(), absolute() and byName() return True on success, but next()
    // and prev() return True when they run off the end. absolute() counts from 1 and
    // getAbsolutePos() from 0, so absolute(3) lands on position 2; absolute(0) and absolute(4)
    // fail and leave the place unchanged. byName('F', c) looks on from after c and so finds b.
    struct Case {
        std::string source, expected;
    } cases[] = {
        {"I.first(); s = I.numDoc; out = ''; out = out + (s) + ','; out = out + (I.next()) + ','; out = out + (I.next()) + ','; out = out + (I.next()) + ','; out = out + (I.numDoc == null) + ','; return out;",
         c + ",False,False,True,True"},
        {"I.last(); out = ''; out = out + (I.getAbsolutePos()) + ','; out = out + (I.numDoc) + ','; return out;", "2," + a},
        {"I.afterLast(); out = ''; out = out + (I.isAfterLast()) + ','; out = out + (I.prev()) + ','; out = out + (I.numDoc) + ','; return out;", "True,False," + a},
        {"I.first(); out = ''; out = out + (I.absolute(0)) + ','; out = out + (I.absolute(4)) + ','; out = out + (I.numDoc) + ','; out = out + (I.absolute(3)) + ','; out = out + (I.numDoc) + ','; out = out + (I.getAbsolutePos()) + ','; return out;",
         "False,False," + c + ",True," + a + ",2"},
        {"I.beforeFirst(); out = ''; out = out + (I.isBeforeFirst()) + ','; out = out + (I.numDoc == null) + ','; out = out + (I.next()) + ','; out = out + (I.numDoc) + ','; return out;", "True,True,False," + c},
        {"out = ''; out = out + (I.byName('F2')) + ','; out = out + (I.numDoc) + ','; out = out + (I.byName('F', " + c + ")) + ','; out = out + (I.numDoc) + ','; out = out + (I.numDoc()) + ','; return out;",
         "True," + c + ",True," + b + ",False"},
    };
    // By name, the three run acts 5, 4, 3; reversed lists are walked unreversed.
    Text("L = new List(); L.Add(" + a + "); L.Add(" + b + "); L.Add(" + c + "); L.Area = 10; L.Add(" + a + "); L.Add(" +
         b + "); L.Add(" + c + "); L.Order = 1; L.isReverse = true; I = new ListIterator(L);");
    // Names F25, F26 and F27 belong to acts 5, 4 and 3, hence the order c, b, a. The documents are
    // added again after the area is set, and the walk still meets exactly three. The comma added
    // here matches the one each script leaves at its end.
    for (const Case& k : cases) EXPECT_EQ(Text(k.source), k.expected + ",") << k.source;
    EXPECT_EQ(Fails("new ListIterator();"), kErrArgumentCount);
    EXPECT_EQ(Fails("new ListIterator(5);"), kErrCannotCast);
}

// Code 10 of a document builds, walks and stores a list; a later run reads it back.
TEST_F(DocListTest, EndToEndThroughDocumentScriptsAndStreams) {
    Prepare();
    // Runs the source as code 10 of a new, unsaved document in the global scope. The file on disk
    // is what carries a list from one run to the next.
    auto runCode = [&](const std::string& source) {
        Doc doc(database.get());
        doc.SetArea(kActs);
        AddCode(doc, 10, source);
        Val result;
        try {
            EXPECT_TRUE(RunDocumentScript(doc, 10, result, nullptr, GetGlobalScope()));
        } catch (const Error& e) {
            return "error " + std::to_string(e.Code()) + " " + (e.Text() ? e.Text() : "");
        }
        return TextOf(result);
    };
    const std::string file = Quoted(Path("list.bin"));
    // The backward walk negates prev() because it returns True once it has passed the first
    // document, whereas last() returns True when it found one. The list is reversed only after
    // both walks, so the reversal affects what is stored and not what is compared.
    const std::string walked = runCode(
        "L = new List(10); L.AddCondition(1, 'ALPHA | BETA'); L.AddCondition(5, '02.01.2020', 2); "
        "L.AddCondition(5, '20.01.2020', 1); L.Order = 1; s = '';"
        "for (i in L) s = s + L.NumDocByOrder(i) + ' ';"
        "I = new ListIterator(L); s = s + '|'; ok = I.last(); while (ok) { s = s + ' ' + I.numDoc; ok = !I.prev(); }"
        "L.isReverse = true; L.Context = 'ALPHA'; f = new File(" + file + ", true); L.ToStream(f); return s;");
    // Acts 1..19 whose word is ALPHA or BETA (k % 3 != 2), by name: k falling.
    std::string forward, backward;
    // Spaces follow the numbers here and precede them in the backward text, just as the script
    // writes them.
    for (int k = 19; k >= 1; --k)
        if (k % 3 != 2) forward += std::to_string(acts[k]) + " ";
    for (int k = 1; k <= 19; ++k)
        if (k % 3 != 2) backward += " " + std::to_string(acts[k]);
    EXPECT_EQ(walked, forward + "|" + backward);

    // A stored list with a query text; one document goes before it is read back.
    EXPECT_EQ(runCode("A = new List(10); A.AddCondition(1, 'ALPHA'); L = new List(10); L.AddContext('ALPHA GAMMA', true); "
                      "L.Add(A); L.Order = new Array(1, 2); L.isReverse = true; "
                      "f = new File(" + file + ", true); L.ToStream(f); f = undefined; return L.Size;"),
              "10");
    // Act 3 is one of the ten ALPHA acts in the stored list. Deleting it and flushing the updates
    // before the list is read back leaves nine, and act 6 shows that the others stay.
    DeleteDocument(acts[3], database.get(), nullptr, nullptr, 0);
    FlushDocUpdates();
    EXPECT_EQ(runCode("M = new List(); M.FromStream(new File(" + file + ")); return M.Size + ' ' + M.Area + ' ' + "
                      "M.isReverse + ' ' + M.Context + ' ' + M.Order.join('/') + ' ' + M.fuzzySearch + ' ' + M.IsInArray(" +
                      std::to_string(acts[3]) + ") + ' ' + M.IsInArray(" + std::to_string(acts[6]) + ");"),
              "9 10 True ALPHA GAMMA 1/2 False False True");
    // An empty stream has no list to read, and the error carries a code but no text, hence the
    // space at the end.
    EXPECT_EQ(runCode("M = new List(); M.FromStream(new VirtualText()); return 1;"), "error 650 ");
}

// "Base" does not own the database; "Reindex" leaves a list's documents out.
TEST_F(DocListTest, BaseAndReindexDropList) {
    Prepare();
    // Dropping B must leave the database alive, which the size read afterwards from L proves.
    EXPECT_EQ(Text("L = new List(10); B = L.Base; s = B.constructor + ' ' + (B[0] != null); B = undefined; "
                   "return s + ' ' + L.Size;"),
              "DataBase True 30");
    // The run is dropped before the database it points to, and gTestDb is cleared so that it
    // doesn't keep pointing at the closed one. The volume file is then free for the script to open
    // itself.
    run.reset();
    database.reset();
    gTestDb = nullptr;
    run = std::make_unique<SourceRun>(nullptr);
    const std::string path = Quoted(Path("list.db4"));
    // With no database behind the run, a list needs one as its second argument; the script below
    // passes db.
    EXPECT_EQ(Fails("new List(10);"), kErrCannotCast);  // no database
    // Acts 4 and 8 are in the list given to Reindex, so a search of the whole area finds 30 - 2 =
    // 28 afterwards, and act 5, which wasn't listed, is still there.
    EXPECT_EQ(Text("db = new DataBase(); v = db.Open(" + path + ", true, false, false); L = new List(10, db); L.Add(" +
                   std::to_string(acts[4]) + "); L.Add(" + std::to_string(acts[8]) + "); v.Reindex(undefined, L); "
                   "K = new List(10, db); return K.Size + ' ' + K.IsInArray(" + std::to_string(acts[4]) + ") + ' ' + "
                   "K.IsInArray(" + std::to_string(acts[5]) + ");"),
              "28 False True");
    EXPECT_EQ(Fails("v.Reindex(undefined, 5);"), kErrCannotCast);
}

// Weights go through the stream form as held; a short stream fails.
TEST_F(DocListTest, StreamFormKeepsWeights) {
    Prepare();
    DocArray set;
    auto* weights = new TermWeights;
    for (uint32_t k : {2u, 7u, 11u}) {
        set.Insert(acts[k]);
        // The weights are 20, 70 and 110, all different, so both a look-up and the order by weight
        // have one right answer.
        weights->Add({acts[k], 10 * k}, 0);
    }
    auto* list = new DocList(kActs, database.get(), &set, weights);
    ByteStream stored;
    list->ToStream(stored);
    list->Release();
    // Starts with no area, documents or weights, so whatever it shows afterwards came from the
    // stream.
    auto* read = new DocList(kAnyArea, database.get(), nullptr, nullptr);
    ByteStream in(stored.bytes);
    read->FromStream(in);
    EXPECT_EQ(read->Set().Count(), 3);
    ASSERT_NE(read->Weights(), nullptr);
    EXPECT_EQ(read->Weights()->Find(acts[7]), 70u);
    // Act 11 has the highest weight, 110, and comes first although its number is the largest of
    // the three.
    EXPECT_EQ(read->DocAt(0), acts[11]);  // by weight
    // Five bytes short: reading has to throw and not accept a list with its end missing.
    ByteStream cut(std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.end() - 5));
    EXPECT_THROW(read->FromStream(cut), Error);
    read->Release();
}

}  // namespace
