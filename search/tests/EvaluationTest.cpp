// Conditions over indexes and document by document; cards and their joins.
#include <functional>

#include "SearchFixture.h"
#include "database/app/DataBaseYield.h"
#include "database/fields/FieldRegistry.h"
#include "search/Conditions.h"

using namespace search_test;

namespace {

// One condition of the table.
struct Case {
    const char* what;
    std::function<ConditionField*()> make;
};

template <class C>
C* Numbered(uint16_t number) {
    auto* c = new C;
    c->SetFieldNumber(number);
    return c;
}

DateCondition* Dates(uint16_t mode, PackedDate a, PackedDate b) {
    auto* c = Numbered<DateCondition>(kDate);
    c->SetMode(mode);
    c->SetFirstDate(a);
    c->SetSecondDate(b);
    return c;
}

NumDocCondition* NumDoc(uint16_t mode, uint32_t a, uint32_t b) {
    auto* c = new NumDocCondition;
    c->SetMode(mode);
    c->SetBounds(a, b);
    return c;
}

StringCondition* Text(uint16_t number, uint16_t mode, std::initializer_list<const char*> patterns) {
    auto* c = Numbered<StringCondition>(number);
    c->SetMode(mode);
    for (const char* p : patterns) c->AddPattern(p);
    return c;
}

// Counts the checks of each document; the document `failing` raises 603.
class CountingCondition : public ConditionField {
public:
    static constexpr uint16_t kCode = 0x10F1;
    uint16_t TypeCode() const override { return kCode; }
    uint32_t EvaluateVolume(VolumeRecord&, DocArray&, uint16_t, DataBaseYield*) override {
        return kNotApplied | kCheckEach;
    }
    int MatchDocument(DataBaseVolume*, Doc& document) override {
        ++checks[document.Number()];
        if (document.Number() == failing) ThrowError(603, 0);
        return document.Number() % 2;
    }
    static std::map<uint32_t, int> checks;
    static uint32_t failing;
};
std::map<uint32_t, int> CountingCondition::checks;
uint32_t CountingCondition::failing = 0;
FieldTypeRegistry countingType(
    CountingCondition::kCode, [] { return static_cast<TavrixField*>(new CountingCondition); }, nullptr, 0xFFFF,
    FieldTypeRegistry::kMain);

// A monitor that asks to stop at once.
class Stopping : public DataBaseYield {
public:
    int KeyPressed() override { return 1; }
};

// The user's abort once the check has found three documents beyond those
// the indexes gave.
class AbortingAtThree : public DataBaseYield {
public:
    void Progress(uint32_t count, uint32_t, uint32_t total) override {
        if (total == 0) return;  // the indexes' steps
        if (first < 0) first = int(count);
        if (count >= uint32_t(first) + 3) throw ErrCancel();
    }
    int first = -1;
};

}  // namespace

class EvaluationTest : public SearchTest {};

// Every condition selects through the indexes of each volume what it
// selects reading the volume's candidates one by one, and the whole search
// gives what reading every document gives, also where a later volume holds
// another version of a document.
TEST_F(EvaluationTest, IndexesAndDocumentChecksAgree) {
    Generate();
    const PackedDate a = MakePackedDate(2002, 3, 1), b = MakePackedDate(2004, 6, 1);
    std::vector<Case> cases;
    for (uint16_t mode = 0; mode <= 4; ++mode) {
        cases.push_back({"date A < B", [=] { return Dates(mode, a, b); }});
        cases.push_back({"date A = B", [=] { return Dates(mode, a, a); }});
        cases.push_back({"document number", [=] { return NumDoc(mode, 5, 9); }});
    }
    // A date that some document holds, for mode 0.
    const PackedDate held = ValuesOf(1).date;
    cases.push_back({"date held", [=] { return Dates(0, held, held); }});
    cases.push_back({"equal", [] { return Text(kName, 0, {"ALPHA", "BETA 1"}); }});
    cases.push_back({"contains", [] { return Text(kName, 1, {"PH", "TT"}); }});
    cases.push_back({"begins", [] { return Text(kName, 3, {"ALP", "GAMMON"}); }});
    cases.push_back({"mask", [] { return Text(kName, 4, {"AL*T", "?ETA*", "GAMM?N 2"}); }});
    cases.push_back({"lower-case pattern", [] { return Text(kName, 3, {"alp"}); }});
    cases.push_back({"number equal", [] { return Text(kNo, 0, {"12", "0012"}); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ConditionField> condition(c.make());
        SCOPED_TRACE(condition->GetMode());
        VolumeResults records(*database, kArea, nullptr);
        for (uint32_t v = 0; v < records.Count(); ++v) {
            VolumeRecord& record = records[v];
            DocArray byIndex, byDocument;
            const uint32_t flags = condition->EvaluateVolume(record, byIndex, kArea, nullptr);
            EXPECT_TRUE(flags & kExact) << flags;
            byIndex.Intersect(record.candidates);
            for (int32_t i = 0; i < record.candidates.Count(); ++i) {
                const uint32_t n = record.candidates.GetAt(uint32_t(i));
                FindDoc doc(database.get());
                doc.Read(n);
                if (condition->MatchDocument(record.volume, doc)) byDocument.Insert(n);
            }
            EXPECT_EQ(List(byIndex), List(byDocument));
        }
        Template card(kArea);
        card.AddField(condition.release());
        DocArray found;
        EXPECT_EQ(card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr), Truth(card).Count());
        EXPECT_EQ(List(found), List(Truth(card)));
    }
}

// Mode 2 of a string condition selects nothing; an empty condition reads
// every candidate.
TEST_F(EvaluationTest, StringModeTwoSelectsNothingAndAnEmptyConditionChecksEach) {
    Generate();
    Template none(kArea);
    none.AddField(Text(kName, 2, {"ALPHA"}));
    DocArray found;
    EXPECT_EQ(none.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr), 0);

    Template empty(kArea);
    empty.AddField(Numbered<EmptyCondition>(kNote));
    DocArray e, a, t;
    empty.Evaluate(e, a, t, database.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(e.Count(), 0);
    EXPECT_EQ(List(a), List(Existing()));
    EXPECT_EQ(empty.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr), Truth(empty).Count());
    EXPECT_EQ(List(found), List(Truth(empty)));
    EXPECT_GT(found.Count(), 0);
}

// Numbers compare digits: pattern 12 finds 12, 120-129, 1200-1299, ...
// below 1,000,000 and keys with fewer leading zeros than the pattern.
TEST_F(EvaluationTest, NumberIndexesCompareDigits) {
    Open({"one.db4"});
    const char* const values[] = {"12", "012", "0012", "120", "129", "130", "1200", "1299", "1300", "125000",
                                  "1250000", "13", "11", "7", "A12", "12B"};
    std::map<uint32_t, std::string> byNumber;
    for (const char* value : values) {
        Doc doc(database.get());
        Values v = ValuesOf(0);
        v.no = value;
        Fill(doc, v);
        byNumber[Save(doc, Volume(0))] = value;
    }
    const struct {
        uint16_t mode;
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {3, "12", {"12", "120", "129", "1200", "1299", "125000", "12B"}},
        {3, "012", {"012", "12", "120", "129", "1200", "1299", "125000", "12B"}},
        {4, "1*0", {"120", "130", "1200", "1300", "125000", "1250000"}},
        {4, "12?", {"120", "129", "12B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::unique_ptr<StringCondition> condition(Text(kNo, c.mode, {c.pattern}));
        VolumeResults records(*database, kArea, nullptr);
        DocArray found;
        EXPECT_EQ(condition->EvaluateVolume(records[0], found, kArea, nullptr), uint32_t(kExact | kInArea));
        std::vector<std::string> texts;
        for (uint32_t n : List(found)) texts.push_back(byNumber[n]);
        std::sort(texts.begin(), texts.end());
        std::vector<std::string> expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
    }
}

// With fewer than 10 candidates modes 1, 2 and 4 leave the volume to the
// check of each document; modes 0 and 3 still walk the index.
TEST_F(EvaluationTest, FewCandidatesAreCheckedOneByOne) {
    Generate();
    DocArray few;
    for (uint32_t k = 0; k < 9; ++k) few.Insert(numbers[k]);
    for (uint16_t mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<StringCondition> condition(Text(kName, mode, {"A*"}));
        VolumeResults records(*database, kArea, &few);
        DocArray found;
        const uint32_t flags = condition->EvaluateVolume(records[1], found, kArea, nullptr);
        if (mode == 0 || mode == 3) {
            EXPECT_EQ(flags, uint32_t(kExact | kInArea));
        } else {
            EXPECT_EQ(flags, uint32_t(kNotApplied | kCheckEach));
            EXPECT_EQ(found.Count(), 0);
        }
    }
    // The mask is applied to each of the few documents.
    Template card(kArea);
    card.AddField(Text(kName, 4, {"AL*A"}));
    DocArray found;
    card.SearchByTemplate(found, database.get(), &few, nullptr, nullptr);
    DocArray truth = Truth(card);
    truth.Intersect(few);
    EXPECT_EQ(List(found), List(truth));
    EXPECT_GT(found.Count(), 0);
}

// A card without conditions finds every present document once, the later
// volume winning and deleted numbers left out.
TEST_F(EvaluationTest, AnEmptyCardFindsEveryDocumentOnce) {
    Generate();
    Template card;
    DocArray found;
    EXPECT_EQ(card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr), Existing().Count());
    EXPECT_EQ(List(found), List(Existing()));
    EXPECT_FALSE(found.Contains(numbers[4]));
    EXPECT_FALSE(found.Contains(numbers[50]));
    VolumeResults records(*database, kAnyArea, nullptr);
    EXPECT_TRUE(records[0].candidates.Contains(numbers[3]));  // the second volume's version
    EXPECT_FALSE(records[1].candidates.Contains(numbers[3]));
}

// Two OR cards of one area with string conditions on one attribute become
// one card with both patterns; cards that differ in more are kept apart.
TEST_F(EvaluationTest, OrCardsMergeOnlyWhenTheResultStays) {
    auto card = [](std::initializer_list<ConditionField*> conditions) {
        auto* t = new Template(kArea);
        for (ConditionField* c : conditions) t->AddField(c);
        return t;
    };
    TemplatesCondition list;
    list.AddTemplate(card({Text(kName, 3, {"ALP"})}), TemplatesCondition::kAnd, 0);
    list.AddTemplate(card({Text(kName, 3, {"GAM"})}), TemplatesCondition::kOr, 0);
    ASSERT_EQ(list.Count(), 1u);
    auto* merged = static_cast<StringCondition*>(list.At(0).card->FirstField());
    ASSERT_EQ(merged->GetPatternCount(), 2u);
    EXPECT_STREQ(merged->GetPattern(1), "GAM");

    // (name and date) or name: merging would demand the date of both.
    TemplatesCondition apart;
    apart.AddTemplate(card({Text(kName, 3, {"ALP"}), Dates(1, 1, 1)}), TemplatesCondition::kAnd, 0);
    apart.AddTemplate(card({Text(kName, 3, {"GAM"})}), TemplatesCondition::kOr, 0);
    apart.AddTemplate(card({Text(kName, 1, {"GAM"})}), TemplatesCondition::kOr, 0);
    EXPECT_EQ(apart.Count(), 3u);

    // AND cards of one area join into one.
    TemplatesCondition joined;
    joined.AddTemplate(card({Text(kName, 3, {"ALP"})}), TemplatesCondition::kAnd, 0);
    joined.AddTemplate(card({Dates(1, 1, 1)}), TemplatesCondition::kAnd, 0);
    ASSERT_EQ(joined.Count(), 1u);
    EXPECT_EQ(joined.At(0).card->FieldCount(), 2u);
}

// The documents left for the final check are read once and checked
// against every card with its join; one that fails to read is dropped
// alone; a monitor that stops gives -1 and leaves the result alone.
TEST_F(EvaluationTest, TheFinalCheckReadsEachDocumentOnce) {
    Generate();
    auto* first = new Template(kArea);
    first->AddField(new CountingCondition);
    auto* second = new Template(kArea);
    second->AddField(Text(kName, 3, {"ALP"}));
    TemplatesCondition list;
    list.AddTemplate(first, TemplatesCondition::kAnd, 0);
    list.AddTemplate(second, TemplatesCondition::kOr, 0);
    ASSERT_EQ(list.Count(), 2u);
    CountingCondition::checks.clear();
    CountingCondition::failing = numbers[7];
    static std::string log;
    log = folder.SystemPath("search.log");
    const auto oldLog = GetErrorHooks().logFileName;
    GetErrorHooks().logFileName = [] { return log.c_str(); };
    DocArray found;
    const int count = list.Evaluate(found, database.get(), nullptr, nullptr, nullptr);
    // The one that failed its check is counted and named in the log.
    EXPECT_EQ(list.Shortfall().unchecked, 1u);
    EXPECT_NE(folder.Read("search.log").find("document " + std::to_string(numbers[7]) + ":"), std::string::npos);

    DocArray expected;
    DocArray alp;
    second->SearchByTemplate(alp, database.get(), nullptr, nullptr, nullptr);
    for (uint32_t n : List(Existing()))
        if ((n % 2 && n != numbers[7]) || alp.Contains(n)) expected.Insert(n);
    EXPECT_EQ(count, expected.Count());
    EXPECT_EQ(List(found), List(expected));
    // The documents the index found are known; the others were read once.
    for (uint32_t n : List(Existing())) EXPECT_EQ(CountingCondition::checks[n], alp.Contains(n) ? 0 : 1) << n;

    // An abort keeps what was found so far.
    AbortingAtThree abort;
    DocArray partial;
    bool cancelled = false;
    try {
        list.Evaluate(partial, database.get(), nullptr, &abort, nullptr);
    } catch (const ErrCancel&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(partial.Count(), abort.first + 3);
    EXPECT_LT(partial.Count(), expected.Count());
    for (uint32_t n : List(partial)) EXPECT_TRUE(expected.Contains(n)) << n;

    Stopping stop;
    DocArray untouched;
    untouched.Insert(77);
    EXPECT_EQ(list.Evaluate(untouched, database.get(), nullptr, nullptr, &stop), -1);
    EXPECT_EQ(List(untouched), std::vector<uint32_t>{77});
    GetErrorHooks().logFileName = oldLog;
}

// A document-number card over few documents finds the area's documents by
// looking each one up in the area's index: it gives what the walk of that
// index gives, for documents of the area, of another area, without the
// indexed attribute, overridden, deleted and absent.
TEST_F(EvaluationTest, FewNumberedDocumentsAreLookedUpInTheAreaIndex) {
    Generate();
    std::vector<uint32_t> probe(numbers.begin(), numbers.end());
    for (int k = 0; k < 2; ++k) {
        Doc other(database.get());
        other.SetArea(kOtherArea);
        other.SetStringField(kName, k ? "OTHER" : "");
        probe.push_back(Save(other, Volume(uint32_t(k))));
    }
    Doc bare(database.get());
    bare.SetArea(kArea);
    bare.SetStringField(kNote, "no indexed attribute");
    probe.push_back(Save(bare, Volume(0)));
    FlushDocUpdates();
    probe.push_back(kTarget - 1);  // never saved

    // What the walk of each volume's area index keeps of the numbers.
    auto walked = [&](uint16_t area, const DocArray& wanted) {
        DocArray all;
        VolumeResults records(*database, area, nullptr);
        for (uint32_t v = 0; v < records.Count(); ++v) {
            DocArray candidates = records[v].candidates, inArea;
            candidates.Intersect(wanted);
            if (candidates.Count()) records[v].volume->CollectAreaDocuments(area, inArea, &candidates);
            all.Union(inArea);
        }
        return all;
    };
    for (uint16_t area : {kArea, kOtherArea}) {
        SCOPED_TRACE(area);
        for (uint32_t n : probe) {
            SCOPED_TRACE(n);
            DocArray one;
            one.Insert(n);
            Template card(area);
            card.AddField(NumDoc(0, n, 0));
            DocArray found;
            card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
            EXPECT_EQ(List(found), List(walked(area, one)));
        }
        // A range of a few, and one too wide to be looked up one by one.
        for (uint32_t width : {5u, 40u}) {
            DocArray range;
            for (uint32_t n = numbers[0]; n <= numbers[0] + width; ++n) range.Insert(n);
            Template card(area);
            card.AddField(NumDoc(3, numbers[0], numbers[0] + width));
            DocArray found;
            card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
            EXPECT_EQ(List(found), List(walked(area, range)));
        }
    }
}
