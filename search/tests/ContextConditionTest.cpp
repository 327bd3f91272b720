// Context queries: parsing, evaluation over a volume's word index and over
// texts, hits, and the natural-language ranking.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WordIndexFixture.h"
#include "core/DocArray.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/app/DataBaseYield.h"
#include "database/app/Update.h"
#include "database/documents/DocKinds.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/fields/TermWeights.h"
#include "database/volume/DataBaseVolume.h"
#include "database/wordindex/WordSample.h"
#include "database/wordindex/WordsPositions.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "search/ContextCondition.h"
#include "search/DictionaryWriter.h"
#include "search/SearchEngine.h"
#include "search/TemplatesCondition.h"
#include "search/WeightedWordsQuery.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/RaisedBy.h"

namespace context_test {
namespace {

// The tests build a one-area volume on disk, save small documents made from a handful of words,
// and compare a query's answer with a reference: a fixed postfix string, a fixed result, or the
// same condition run over documents read whole. A query goes from patterns through Compile or
// Prepare to commands and word samples, and matching, volume evaluation and hit search work on
// those. Open or Generate has to run before documents are saved, because both save and search go
// through the fixture's open database. Saved documents are flushed with FlushDocUpdates before a
// search over the volume. Expected term numbers, positions and counts follow from the word order
// and the generating formula, so a change to either moves them.
constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;   // string, indexed
constexpr uint16_t kCites = 3;  // link, indexed (attribute 2 would list the area)
constexpr uint16_t kText = 5;   // text

// Words of the generated texts; OMEGA fills.
const char* const kWords[] = {"ALPHA", "BETA", "GAMMA", "DELTA", "KAPPA", "OMEGA"};

// Gives each test a fresh volume of one area with a name, a link and a text attribute. Documents
// are saved through the open database, so a test calls Open, directly or through a helper, before
// SaveNew.
class ContextTest : public WordIndexTest {
protected:

    DataBase& Open() {
        auto* structure = new DefAreas;
        auto* fields = new DefFields;
        fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kCites, new DefNumField("cites", kLinkFieldType, DefNumField::kIndexed));
        fields->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
        structure->AddArea(kArea, fields);
        // This list names the same two attributes that carry kIndexed above; keep both in step
        // when an attribute is added. The text attribute is in neither.
        const IndexedAttribute indexed[] = {{kArea, kName}, {kArea, kCites}};
        MakeVolumeFile(Path(), structure, indexed, 2);
        // The structure is needed until MakeVolumeFile has returned. Only then does this method
        // give up its reference; the fields were handed to the structure and are not released
        // here.
        structure->Release();
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return *database;
    }

    // A new document with a name, a text of one paragraph and a link.
    uint32_t SaveNew(const std::string& name, const std::string& text, uint32_t cites = 0) {
        // Saves one document and returns its number, which is asked for after EndSave. A cites of
        // 0 means no link field at all. Nothing is flushed here: callers save their whole set and
        // then call FlushDocUpdates once.
        Doc doc(database.get());
        doc.SetArea(kArea);
        doc.SetStringField(kName, name.c_str());
        auto field = std::make_unique<DocTextField>(kText);
        auto* paragraph = new DocObjText(field.get(), 0);
        field->InsertObject(paragraph, -1);
        paragraph->Text().Write(text.data(), uint32_t(text.size()));
        // The unique_ptr still owns the field while AddField runs, so an exception there does not
        // leak it. release() follows on success and keeps the field from being freed a second
        // time. The link below is handed over the same way.
        doc.AddField(field.get());
        field.release();
        if (cites) {
            auto link = std::make_unique<LinkField>(kCites, cites);
            doc.AddField(link.get());
            link.release();
        }
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(nullptr);
        doc.EndSave();
        return doc.Number();
    }

    // Forty-four documents: names "DOC<k % 7> <word>", texts of ten words drawn
    // by a formula, so that phrases and distances hold in some of them.
    void Generate() {
        Open();
        for (uint32_t k = 0; k < 40; ++k) {
            std::string text;
            // The step between words is k % 4 + 1, so k = 0 runs through all six words in order, k
            // = 1 gives BETA DELTA OMEGA repeated, and k = 2 gives GAMMA OMEGA repeated. Tests
            // count on these texts and on the name pattern, for example k = 3 is named "DOC3
            // DELTA".
            for (uint32_t i = 0; i < 10; ++i) text += std::string(kWords[(k + i * (k % 4 + 1)) % 6]) + " ";
            numbers.push_back(SaveNew("DOC" + std::to_string(k % 7) + " " + kWords[k % 6], text));
        }
        // Both words of a phrase, but too far apart or in the other order.
        for (const char* text : {"BETA OMEGA ALPHA", "ALPHA OMEGA OMEGA BETA", "BETA ALPHA", "GAMMA"})
            numbers.push_back(SaveNew("EXTRA", text));
        FlushDocUpdates();
    }

    // Builds a condition that is not yet compiled. Several patterns are added one by one and so
    // become alternatives: {"ALPHA", "BETA"} parses like "ALPHA | BETA", not like "ALPHA BETA".
    static std::unique_ptr<ContextCondition> Query(std::initializer_list<const char*> patterns,
                                                   uint16_t field = kAnyAttribute) {
        auto c = std::make_unique<ContextCondition>();
        c->SetFieldNumber(field);
        for (const char* p : patterns) c->AddPattern(p);
        return c;
    }

    // The documents a card of one condition accepts, each read whole.
    DocArray Truth(ContextCondition& condition) {
        // Serves as the reference for index searches: it matches each document by itself and does
        // not use EvaluateVolume. It prepares the condition it is given, so callers pass a query
        // of their own rather than the one under test. Documents missing from numbers are not
        // looked at.
        condition.Prepare(database.get());
        DocArray truth;
        for (uint32_t n : numbers) {
            FindDoc doc(database.get());
            doc.Read(n);
            if (condition.MatchDocument(database->GetVolume(0), doc)) truth.Insert(n);
        }
        return truth;
    }

    // Document numbers in the order of saving. After Generate, document k of the formula is
    // numbers[k] for k below 40, and the four extra texts follow at 40 to 43.
    std::vector<uint32_t> numbers;
};

// The commands in postfix, words by their samples' texts, near operations
// as n<distance>(...), d<distance>(...) or "..." for phrases.
std::string Postfix(ContextCondition& c) {
    // A std::function, because the lambda calls itself for nested near operations. Only the
    // outermost operation can be shown in quotes: a phrase used as an operand is printed with its
    // order and distance, as in n3(d2(ALPHA BETA) GAMMA).
    std::function<std::string(uint32_t, bool)> nearText = [&](uint32_t index, bool phrase) {
        const ContextCondition::NearOperation& near = c.NearOperations()[index];
        std::string out = phrase ? "\"" : (near.ordered ? "d" : "n") + std::to_string(near.distance) + "(";
        bool first = true;
        for (const ContextCondition::NearOperand& operand : near.operands) {
            // The operand list may have more slots than operands; the first kUnused slot ends it.
            if (operand.index == ContextCondition::kUnused) break;
            if (!first) out += ' ';
            first = false;
            out += operand.isNear ? nearText(operand.index, false) : c.Sample(operand.index).Text();
        }
        return out + (phrase ? "\"" : ")");
    };
    std::string out;
    for (const ContextCondition::EvalCommand& command : c.Commands()) {
        // kEnd closes the command list, so entries behind it are not printed.
        if (command.token == StringParcer::kEnd) break;
        if (!out.empty()) out += ' ';
        switch (command.token) {
            case StringParcer::kAnd: out += '&'; break;
            case StringParcer::kOr: out += '|'; break;
            case StringParcer::kAndNot: out += '%'; break;
            case StringParcer::kWord: out += c.Sample(command.operand).Text(); break;
            // Every token not named above is taken for a near operation, whose operand is an index
            // into NearOperations. For kWord the operand is an index of a sample instead.
            default: out += nearText(command.operand, command.token == StringParcer::kQuote); break;
        }
    }
    return out;
}

// Turns the exception of Compile into a value that a test can compare. An id of 0 means that the
// pattern compiled; exceptions of other types pass through.
ParcerError ParseError(ContextCondition& c, DataBase* database) {
    try {
        c.Compile(database);
    } catch (const ParcerError& e) {
        return e;
    }
    return ParcerError{0, 0, 0, 0};
}

}  // namespace

TEST_F(ContextTest, PatternsParseIntoPostfixCommands) {
    DataBase& db = Open();
    struct Case {
        std::vector<const char*> patterns;
        const char* postfix;
    };
    // Words side by side are joined by an implied "&", and so are words parted by a comma. "ALPHA
    // BETA | GAMMA" reads as ALPHA & (BETA | GAMMA), hence GAMMA and "|" come before "&". A
    // backslash near ignores order and a minus keeps it; a missing or zero distance becomes 1. A
    // phrase is an ordered near of distance 2, which shows when it is an operand. Inside quotes
    // NEAR is a plain word.
    const Case cases[] = {
        {{"ALPHA BETA"}, "ALPHA BETA &"},
        {{"ALPHA BETA | GAMMA"}, "ALPHA BETA GAMMA | &"},
        {{"ALPHA % BETA"}, "ALPHA BETA %"},
        {{"ALPHA \\3 BETA"}, "n3(ALPHA BETA)"},
        {{"ALPHA -2 BETA"}, "d2(ALPHA BETA)"},
        {{"ALPHA \\ BETA"}, "n1(ALPHA BETA)"},
        {{"ALPHA \\0 BETA"}, "n1(ALPHA BETA)"},
        {{"alpha or beta"}, "ALPHA BETA |"},
        {{"ALPHA OR BETA"}, "ALPHA BETA |"},
        {{"ALPHA \xE8\xEB\xE8 BETA"}, "ALPHA BETA |"},   // или
        {{"ALPHA NEAR BETA"}, "n1(ALPHA BETA)"},
        {{"ALPHA \xE1\xEB\xE8\xE7\xEA\xEE BETA"}, "n1(ALPHA BETA)"},  // близко
        {{"\"ALPHA NEAR BETA\""}, "\"ALPHA NEAR BETA\""},
        {{"ALPHA", "BETA"}, "ALPHA BETA |"},
        {{"ALPHA BETA,"}, "ALPHA BETA &"},
        {{"ALPHA BETA;"}, "ALPHA BETA &"},
        {{"ALPHA,BETA"}, "ALPHA BETA &"},
        {{"ALPHA THE BETA"}, "ALPHA BETA &"},  // a stop word is left out
        // Equal precedence binds to the right.
        {{"ALPHA (BETA | GAMMA) % DELTA"}, "ALPHA BETA GAMMA | DELTA % &"},
        {{"\"ALPHA BETA\" \\3 GAMMA"}, "n3(d2(ALPHA BETA) GAMMA)"},
        {{"ALPHA \\3 BETA | ALPHA \\3 BETA"}, "n3(ALPHA BETA) n3(ALPHA BETA) |"},
        {{"ALPHA."}, "ALPHA."},
    };
    for (const Case& c : cases) {
        auto q = std::make_unique<ContextCondition>();
        for (const char* p : c.patterns) q->AddPattern(p);
        q->Compile(&db);
        EXPECT_EQ(Postfix(*q), c.postfix) << c.patterns[0];
    }
    // Equal near operations are shared.
    auto twice = Query({"ALPHA \\3 BETA | ALPHA \\3 BETA"});
    twice->Compile(&db);
    // Postfix prints n3(...) twice for this query, yet only one operation is stored: both commands
    // refer to it by the same index.
    EXPECT_EQ(twice->NearOperations().size(), 1u);
}

TEST_F(ContextTest, ParseErrorsNameTheirPlace) {
    DataBase& db = Open();
    struct Case {
        const char* pattern;
        uint16_t id, position, length;
    };
    // Positions count from 0 in the pattern as written, so in ALPHA "BETA | GAMMA" the "|" stands
    // at 12. The parser puts a pair of brackets of its own round the pattern, and an error at one
    // of them has length 0, at position 0 or at the pattern's end. A query left with no word has
    // no place to name and reports 0xFFFF for both values.
    const Case cases[] = {
        {"KAPPA \"W1 W2 W3 W4 W5 W6 W7 W8 W9 W10 W11\"", 720, 6, 1},
        {"ALPHA \"BETA | GAMMA\"", 720, 12, 1},
        {"ALPHA ( BETA", 721, 0, 0},   // the pattern's own "(" is left open
        {"ALPHA ) BETA", 721, 12, 0},  // the pattern's own ")" finds none
        {"\\3 ALPHA", 722, 0, 2},
        {"& ALPHA", 724, 0, 1},
        {"ALPHA \"\"", 724, 7, 1},
        {"THE X", 726, 0xFFFF, 0xFFFF},
        {"ALPHA.BETA", 727, 0, 10},
        {"BETA .", 727, 5, 1},
    };
    for (const Case& c : cases) {
        auto q = Query({c.pattern});
        const ParcerError e = ParseError(*q, &db);
        EXPECT_EQ(e.id, c.id) << c.pattern;
        EXPECT_EQ(e.position, c.position) << c.pattern;
        EXPECT_EQ(e.length, c.length) << c.pattern;
    }
    // Prepare keeps quiet; a word ending in "." is an exact word.
    auto quiet = Query({"ALPHA ( BETA"});
    // The same pattern makes Compile throw 721. Here the check is simply that Prepare returns.
    quiet->Prepare(&db);
    auto exact = Query({"ALPHA."});
    EXPECT_EQ(ParseError(*exact, &db).id, 0);
    EXPECT_EQ(exact->Sample(0).SampleKind(), WordSample::kExact);
}

// "ее" and "её" are one word to the dictionary, so one is a stop word
// exactly when the other is: alone each query holds no word, beside another
// word each is left out alike.
TEST_F(ContextTest, StopWordsWithYoOrYeAreOneWord) {
    DataBase& db = Open();
    // Windows-1251: ее, её, ЕЁ, ещё, ещe.
    for (const char* pattern : {"\xE5\xE5", "\xE5\xB8", "\xC5\xA8", "\xE5\xF9\xB8", "\xE5\xF9\xE5"}) {
        // Error 726 says that no word is left to search for, which is how a lone stop word shows
        // itself.
        auto q = Query({pattern});
        EXPECT_EQ(ParseError(*q, &db).id, 726) << pattern;
    }
    auto withE = Query({"ALPHA \xE5\xE5 BETA"});
    auto withYo = Query({"ALPHA \xE5\xB8 BETA"});
    withE->Compile(&db);
    withYo->Compile(&db);
    EXPECT_EQ(Postfix(*withYo), Postfix(*withE));
    EXPECT_EQ(withYo->GetTermCount(), withE->GetTermCount());
}

TEST_F(ContextTest, ParsingAgainGivesTheSameCommandsAndTermsReadBack) {
    DataBase& db = Open();
    const char* pattern = "ALPHA \"BETA GAMMA DELTA\" | KAPPA \\2 OMEGA";
    auto q = Query({pattern});
    q->Compile(&db);
    const std::string first = Postfix(*q);
    // This is a copy of the list, not a reference, so it keeps the first result when the condition
    // is compiled again.
    const auto commands = q->Commands();
    // Without clearing, the second AddPattern would add an alternative to the first, and the
    // commands would differ.
    q->ClearPatterns();
    q->AddPattern(pattern);
    q->Compile(&db);
    EXPECT_EQ(Postfix(*q), first);
    ASSERT_EQ(q->Commands().size(), commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(q->Commands()[i].token, commands[i].token);
        EXPECT_EQ(q->Commands()[i].operand, commands[i].operand);
        EXPECT_EQ(q->Commands()[i].position, commands[i].position);
    }

    // Terms are numbered with the near operations first, then the words in sorted order. Here 0
    // and 1 are the phrase and the near, and 2 to 7 are ALPHA, BETA, DELTA, GAMMA, KAPPA and
    // OMEGA.
    ASSERT_EQ(q->GetTermCount(), 2u + 6u);
    char buffer[64];
    q->GetTermText(0, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\"BETA GAMMA DELTA \"");
    // The size counts the closing zero. Of 12 bytes, 11 are left for text: the opening quote, six
    // characters "BETA G", three dots and the closing quote. A shortened phrase thus still ends in
    // a quote.
    q->GetTermText(0, buffer, 12);
    EXPECT_STREQ(buffer, "\"BETA G...\"");
    q->GetTermText(2, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ALPHA");

    // The stored form carries mode and patterns; a copy is a whole-text query.
    q->SetMode(1);
    q->SetFieldNumber(kAnyAttribute);
    Template from, to;
    // The template takes over the condition, and q is null from here on. Later checks go through
    // the copy.
    from.AddField(q.release());
    auto named = Query({"GAMMA"}, kName);
    from.AddField(named.release());
    CopyContextConditions(from, to);
    // Two conditions went in and one comes out: the condition bound to kName is not copied, since
    // only queries over any attribute are.
    ASSERT_EQ(to.FieldCount(), 1u);
    auto* copy = dynamic_cast<ContextCondition*>(to.FirstField());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMode(), 1);
    EXPECT_STREQ(copy->GetPattern(0), pattern);
    // The copy is compiled on its own before its commands are compared, which shows that its
    // patterns are enough to rebuild them.
    copy->Compile(&db);
    EXPECT_EQ(Postfix(*copy), first);

    std::vector<StringToken> tokens;
    auto elements = Query({"ALPHA THE AL*"});
    elements->ParseElements(&db, tokens);
    std::vector<uint32_t> kinds;
    for (const StringToken& t : tokens) kinds.push_back(t.kind);
    // "(", ALPHA, THE, the implied AND, AL*, ")"
    EXPECT_EQ(kinds, (std::vector<uint32_t>{2, 0, 1, 2, 3, 2}));
}

TEST_F(ContextTest, TextEvaluation) {
    DataBase& db = Open();
    WriteDictionary(Path("forms.spl").c_str(), {{"KOT", "KOTA", "KOTU"}});
    // The forms have to be loaded before the queries are compiled. They let KOT match KOTU, while
    // "KOT." stays with the exact word and KOTIK, which is not among the forms, is not matched.
    db.Dictionaries().Load(Path("forms.spl").c_str());
    struct Case {
        const char* query;
        const char* text;
        bool expected;
    };
    // Distance is the difference of word positions. In "ALPHA OMEGA OMEGA BETA" the words stand at
    // 0 and 3, so \3 and -3 accept them and a phrase, with its limit of 2, does not. One more
    // OMEGA makes the distance 4 and fails both.
    const Case cases[] = {
        {"ALPHA \\3 BETA", "ALPHA OMEGA OMEGA BETA", true},
        {"ALPHA \\3 BETA", "BETA OMEGA OMEGA ALPHA", true},
        {"ALPHA \\3 BETA", "ALPHA OMEGA OMEGA OMEGA BETA", false},
        {"ALPHA NEAR BETA", "BETA ALPHA", true},
        {"ALPHA NEAR BETA", "ALPHA OMEGA BETA", false},
        {"ALPHA -3 BETA", "ALPHA OMEGA OMEGA BETA", true},
        {"ALPHA -3 BETA", "BETA OMEGA ALPHA", false},
        {"ALPHA -3 BETA", "ALPHA OMEGA OMEGA OMEGA BETA", false},
        {"\"ALPHA BETA\"", "ALPHA BETA", true},
        {"\"ALPHA BETA\"", "ALPHA OMEGA BETA", true},
        {"\"ALPHA BETA\"", "ALPHA OMEGA OMEGA BETA", false},
        {"\"ALPHA BETA\"", "BETA ALPHA", false},
        {"KOT.", "KOT", true},
        {"KOT.", "KOTA", false},
        {"KOT", "OMEGA KOTU", true},
        {"KOT", "KOTIK", false},
        {"ALP*", "ALPINE", true},
        {"AL?HA", "ALPHA", true},
        {"AL?HA", "ALPPHA", false},
        {"*PHA", "OMEGA ALPHA", true},
        {"ALPHA % BETA", "ALPHA OMEGA", true},
        {"ALPHA % BETA", "ALPHA BETA", false},
        {"ALPHA | BETA", "OMEGA", false},
        {"ALPHA", "\\ALPHA/", true},
    };
    for (const Case& c : cases) {
        auto q = Query({c.query});
        q->Compile(&db);
        EXPECT_EQ(q->MatchString(c.text, db.GetLanguageInfo()), c.expected) << c.query << " over " << c.text;
    }

    // A leading "*" lets no first letter pass unread; a decided query
    // stops reading: the words after its answer are not seen.
    struct Early {
        const char* query;
        const char* text;
        bool expected;
    };
    // In each text BETA comes first and settles the query: it rules out "ALPHA % BETA" and
    // satisfies "ALPHA | BETA". ALPHA, two words later, can no longer change the answer.
    const Early early[] = {{"ALPHA % BETA", "BETA GAMMA ALPHA", false}, {"ALPHA | BETA", "BETA GAMMA ALPHA", true}};
    for (const Early& e : early) {
        auto q = Query({e.query});
        q->Compile(&db);
        EXPECT_EQ(q->MatchString(e.text, db.GetLanguageInfo()), e.expected);
        // kNotSeen proves that reading really stopped early; the right answer alone would not show
        // it.
        EXPECT_EQ(q->Sample(0).wordPosition, WordSample::kNotSeen) << e.query;  // ALPHA sorts first
    }

    // A word numbered 65,535 is seen like any other.
    std::string longText;
    // Words are numbered from 0, so the 65,535 fillers take 0 to 65,534 and ALPHA gets 65,535, the
    // largest value of 16 bits. That number must not be confused with a word not seen.
    for (int i = 0; i < 65535; ++i) longText += "O ";
    longText += "ALPHA";
    auto far = Query({"ALPHA"});
    far->Compile(&db);
    EXPECT_TRUE(far->MatchString(longText.c_str(), db.GetLanguageInfo()));
    EXPECT_EQ(far->Sample(0).wordPosition, 65535u);
}

TEST_F(ContextTest, OverTheWordIndexOfAVolume) {
    Generate();
    DataBase& db = *database;
    // Runs the condition over the first volume alone and returns its flags. They tell what found
    // is worth: kExact is a final answer, kCheckEach and kCheckText leave the documents to be
    // read, and kNotApplied means the condition decided nothing.
    auto evaluate = [&](ContextCondition& q, const DocArray* restriction, DocArray& found) {
        q.Prepare(&db);
        VolumeResults records(db, kArea, restriction);
        return q.EvaluateVolume(records[0], found, kArea, nullptr);
    };
    // The template owns the condition, and the caller owns the returned template.
    auto card = [&](std::unique_ptr<ContextCondition> q) {
        auto* t = new Template(kArea);
        t->AddField(q.release());
        return t;
    };
    auto search = [&](std::initializer_list<const char*> patterns, uint16_t field, DocArray& e, DocArray& a,
                      DocArray& t, const DocArray* restriction = nullptr) {
        // The card is evaluated twice. The first run shows how it sorts its documents: e takes the
        // settled ones, a and t those still to be read, t with their texts. Then the list takes
        // the card over and runs the whole search, including that reading, to give the result.
        std::unique_ptr<Template> c(card(Query(patterns, field)));
        c->Evaluate(e, a, t, &db, restriction, nullptr, nullptr);
        TemplatesCondition list;
        list.AddTemplate(c.release(), TemplatesCondition::kAnd, 0);
        DocArray result;
        list.Evaluate(result, &db, restriction, nullptr, nullptr);
        return result;
    };

    // One plain word is exact: no document is left to read.
    {
        auto q = Query({"GAMMA"});
        DocArray found, e, a, t;
        EXPECT_EQ(evaluate(*q, nullptr, found), uint32_t(kExact));
        const DocArray result = search({"GAMMA"}, kAnyAttribute, e, a, t);
        EXPECT_EQ(a.Count() + t.Count(), 0);
        auto truth = Query({"GAMMA"});
        EXPECT_TRUE(result.Equals(Truth(*truth)));
        EXPECT_GT(result.Count(), 0);
    }
    // A phrase leaves the documents of its words' intersection to read with
    // their texts.
    {
        auto q = Query({"\"ALPHA BETA\""});
        DocArray found, e, a, t;
        // The index knows which documents hold both words, but the order and distance are left to
        // the text check, so the set found here is only a set of candidates.
        EXPECT_EQ(evaluate(*q, nullptr, found), uint32_t(kCheckEach | kCheckText));
        const DocArray result = search({"\"ALPHA BETA\""}, kAnyAttribute, e, a, t);
        auto both = Query({"ALPHA BETA"});
        DocArray intersection;
        evaluate(*both, nullptr, intersection);
        EXPECT_EQ(e.Count() + a.Count(), 0);
        EXPECT_TRUE(t.Equals(intersection));
        auto truth = Query({"\"ALPHA BETA\""});
        EXPECT_TRUE(result.Equals(Truth(*truth)));
        // The intersection must be larger than the result: extra texts such as "BETA ALPHA" hold
        // both words without forming the phrase. If the two were equal, the text check would not
        // have been tested.
        EXPECT_LT(result.Count(), intersection.Count());
        EXPECT_GT(result.Count(), 0);
    }
    // Few candidates are read one by one, without the index.
    {
        DocArray few;
        for (int i = 0; i < 5; ++i) few.Insert(numbers[size_t(i)]);
        auto q = Query({"GAMMA"});
        DocArray found;
        // With five candidates the condition leaves the index alone. The empty set then means "not
        // decided", not "no match", and the flags are what tells the two apart. A sixth candidate
        // is enough to make the same query use the index.
        EXPECT_EQ(evaluate(*q, &few, found), uint32_t(kNotApplied | kCheckEach | kCheckText));
        EXPECT_EQ(found.Count(), 0);
        few.Insert(numbers[5]);
        EXPECT_EQ(evaluate(*q, &few, found), uint32_t(kExact));
    }
    // A name word with a digit is not flagged in the word index: the name
    // index is read instead.
    {
        auto q = Query({"DOC3"}, kName);
        q->Prepare(&db);
        VolumeResults records(db, kAnyArea, nullptr);
        DocArray found;
        EXPECT_EQ(q->EvaluateVolume(records[0], found, kAnyArea, nullptr), uint32_t(kExact));
        DocArray expected;
        // Names repeat every seven documents, so DOC3 belongs to k = 3, 10, 17, 24, 31 and 38.
        for (uint32_t k = 3; k < 40; k += 7) expected.Insert(numbers[k]);
        EXPECT_TRUE(found.Equals(expected));
        DocArray viaWords;
        // Asked directly, the word index gives no document for this name word, so the exact answer
        // above cannot have come from there.
        q->EvaluateIndex(*WordsPositionsOf(db.GetVolume(0)), viaWords, 1);
        EXPECT_EQ(viaWords.Count(), 0);
    }
    // Every kind of query agrees with reading every document.
    for (const char* pattern : {"ALPHA % BETA", "GAMMA \\2 DELTA", "KAPPA -1 ALPHA", "DEL* | KAP*", "BETA. GAMMA"}) {
        DocArray e, a, t;
        const DocArray result = search({pattern}, kAnyAttribute, e, a, t);
        auto truth = Query({pattern});
        EXPECT_TRUE(result.Equals(Truth(*truth))) << pattern;
    }
    {
        DocArray e, a, t;
        const DocArray result = search({"BETA"}, kName, e, a, t);
        auto truth = Query({"BETA"}, kName);
        EXPECT_TRUE(result.Equals(Truth(*truth)));
        // BETA is in the name where k % 6 is 1: k = 1, 7, 13, 19, 25, 31 and 37. The extra
        // documents have BETA only in their text and must not count.
        EXPECT_EQ(result.Count(), 7);
    }
}

TEST_F(ContextTest, HitsInAText) {
    DataBase& db = Open();
    Doc doc(&db);
    VirtualText text;
    // Writing leaves the position at the end of the text, so put goes back to the start;
    // SearchInText searches from the current position.
    auto put = [&](const std::string& bytes) {
        text.Clear();
        text.Write(bytes.data(), uint32_t(bytes.size()));
        text.Seek(0);
    };
    auto q = Query({"ALPHA BETA"});
    put("OMEGA ALPHA BETA OMEGA ALPHA");
    // The return value is the length of the hit, and the text is left at its first byte: ALPHA is
    // 5 bytes long and starts at byte 6. A return of 0 means no hit.
    EXPECT_EQ(q->SearchInText(text, text.Size(), &doc, 1), 5u);
    EXPECT_EQ(text.Tell(), 6u);
    // Byte 11 is the blank behind ALPHA, so the search goes on to BETA at byte 12. The length
    // passed is shortened by the same 11 bytes to end at the end of the text.
    text.Seek(11);
    EXPECT_EQ(q->SearchInText(text, text.Size() - 11, &doc, 0), 4u);
    EXPECT_EQ(text.Tell(), 12u);
    // BETA lies right at the current position, yet nothing is reported when no document is given.
    EXPECT_EQ(q->SearchInText(text, text.Size(), nullptr, 0), 0u);

    // Only the chosen terms are hits.
    std::vector<uint32_t> terms;
    q->CollectHighlightWords(&db, terms);
    EXPECT_EQ(terms, (std::vector<uint32_t>{0, 1}));
    // Term 1 is BETA, as words are numbered in sorted order. From the start of the text the search
    // now passes over ALPHA at byte 6, and from byte 17 only an ALPHA is left, which gives 0.
    q->SetContextHits({1});
    text.Seek(0);
    EXPECT_EQ(q->SearchInText(text, text.Size(), &doc, 0), 4u);
    EXPECT_EQ(text.Tell(), 12u);
    text.Seek(17);
    EXPECT_EQ(q->SearchInText(text, text.Size() - 17, &doc, 0), 0u);

    // A phrase is one term and one hit, unless mode bit 0 asks for words.
    auto phrase = Query({"\"ALPHA BETA\" GAMMA"});
    terms.clear();
    phrase->CollectHighlightWords(&db, terms);
    // The phrase is term 0, and its words ALPHA and BETA are terms 1 and 2, left out because the
    // phrase stands for them. GAMMA is term 3.
    EXPECT_EQ(terms, (std::vector<uint32_t>{0, 3}));
    phrase->SetContextHits(terms);
    put("ALPHA OMEGA OMEGA ALPHA OMEGA BETA GAMMA");
    // The ALPHA at byte 0 is five words from BETA and does not start a hit. The one at byte 18 is
    // two words away, so the hit runs from there to the end of BETA at byte 34, which is 16 bytes
    // with the OMEGA between them.
    EXPECT_EQ(phrase->SearchInText(text, text.Size(), &doc, 1), 16u);
    EXPECT_EQ(text.Tell(), 18u);
    phrase->SetMode(1);
    terms.clear();
    phrase->CollectHighlightWords(&db, terms);
    EXPECT_EQ(terms, (std::vector<uint32_t>{1, 2, 3}));
    // A parse error leaves the words one by one.
    auto broken = Query({"\"ALPHA BETA\" ("});
    terms.clear();
    broken->CollectHighlightWords(&db, terms);
    // With no near operation made, the numbers start at the words themselves: ALPHA is 0 and BETA
    // is 1, where the intact phrase query above has them at 1 and 2.
    EXPECT_EQ(terms, (std::vector<uint32_t>{0, 1}));

    // A phrase whose first word starts at byte 65,535 is found there.
    std::string longText(65535, ' ');
    longText += "ALPHA BETA";
    put(longText);
    // Mode 1 from the check above would ask for single words, so it is set back before the phrase,
    // term 0, is chosen as the only hit.
    phrase->SetMode(0);
    phrase->SetContextHits({0});
    EXPECT_EQ(phrase->SearchInText(text, text.Size(), &doc, 1), 10u);
    EXPECT_EQ(text.Tell(), 65535u);
}

// Copies the set in its own order, so that a failed comparison prints the numbers. Tests compare
// the result with vectors in the order of saving.
std::vector<uint32_t> Numbers(const DocArray& set) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < set.Count(); ++i) out.push_back(set.GetAt(uint32_t(i)));
    return out;
}

// The text of a document's search text field, read as a search reads it.
std::string SearchText(DataBase& db, uint32_t number) {
    FindDoc doc(&db);
    doc.Read(number);
    auto* field = dynamic_cast<FindDocTextField*>(doc.FindField(kTextFieldType, kText));
    // The missing field comes back as a text of its own, so the comparison fails with a readable
    // message instead of following a null pointer.
    if (!field) return "no text field";
    VirtualText& text = field->Text();
    std::string bytes(text.Size(), '\0');
    text.Seek(0);
    if (!bytes.empty()) text.Read(bytes.data(), text.Size(), MustFill::Yes);
    return bytes;
}

// The documents a phrase query over the whole text finds, with what the
// search could not check.
DocArray PhraseSearch(DataBase& db, const std::string& phrase, SearchShortfall* shortfall = nullptr,
                      DataBaseYield* progress = nullptr) {
    auto card = std::make_unique<Template>(kArea);
    auto condition = std::make_unique<ContextCondition>();
    // The quotes matter: a phrase cannot be settled by the word index, so each candidate's text
    // has to be read. That final check is what the callers test.
    condition->AddPattern(("\"" + phrase + "\"").c_str());
    card->AddField(condition.release());
    TemplatesCondition search;
    search.AddTemplate(card.release(), TemplatesCondition::kAnd, 0);
    DocArray found;
    search.Evaluate(found, &db, nullptr, progress, nullptr);
    // The shortfall is known only after Evaluate and has to be copied out before the local search
    // object goes away.
    if (shortfall) *shortfall = search.Shortfall();
    return found;
}

TEST_F(ContextTest, LongTextsReadBackWholeAndTheirLastPhraseIsFound) {
    DataBase& db = Open();
    // Up to one packed block, just past it, two and many blocks.
    const uint32_t sizes[] = {64000, 66000, 130000, 1000000};
    const char* const lasts[] = {"ZETA", "THETA", "IOTA", "LAMBDA"};
    std::vector<std::string> texts;
    for (size_t i = 0; i < 4; ++i) {
        const std::string tail = std::string(" ") + lasts[i] + " FINIS";
        std::string text;
        for (uint32_t k = 0; text.size() < sizes[i]; ++k) text += std::string(kWords[k % 5]) + " ";
        // The filler is cut so that filler and tail together have exactly the wanted size. " ZETA
        // FINIS" has 11 bytes, so the first text keeps 63,989 bytes of filler. The phrase thus
        // stands at the very end, and a text read back short would lose it.
        text.resize(sizes[i] - tail.size());
        text += tail;
        texts.push_back(text);
        numbers.push_back(SaveNew("LONG", text));
    }
    // Short ones, so that the word index chooses the candidates.
    for (int k = 0; k < 3; ++k) SaveNew("SHORT", "ALPHA FINIS BETA");
    FlushDocUpdates();
    for (size_t i = 0; i < 4; ++i) {
        const std::string read = SearchText(db, numbers[i]);
        // Saving ends a paragraph that ends in a letter with a blank.
        EXPECT_EQ(read.substr(0, texts[i].size()), texts[i]) << sizes[i];
        EXPECT_LE(read.size(), texts[i].size() + 1) << sizes[i];
        SearchShortfall shortfall;
        const DocArray found = PhraseSearch(db, std::string(lasts[i]) + " FINIS", &shortfall);
        // Each long text ends in a word of its own before FINIS, so exactly one document may
        // answer.
        EXPECT_EQ(Numbers(found), std::vector<uint32_t>{numbers[i]}) << sizes[i];
        EXPECT_EQ(shortfall.unchecked, 0u);
    }
}

// Sends the error log to the test's own folder, so that a test can check which documents the final
// check reported, or that it reported none.
class FinalCheckTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        log = folder.SystemPath("search.log");
        oldLog = GetErrorHooks().logFileName;
        // The hook is a plain function pointer, so the lambda cannot capture anything. That is why
        // log is static; it also keeps the returned pointer valid after SetUp.
        GetErrorHooks().logFileName = [] { return log.c_str(); };
    }
    void TearDown() override {
        // The hook is global, so it is put back here; otherwise later tests would go on logging to
        // this test's path.
        GetErrorHooks().logFileName = oldLog;
        ContextTest::TearDown();
    }
    std::vector<uint32_t> SaveHits() {
        Open();
        std::vector<uint32_t> hits;
        for (int k = 0; k < 8; ++k) hits.push_back(SaveNew("HIT", "OMEGA ALPHA BETA GAMMA"));
        // These hold both words in the other order. The index offers them as candidates, and only
        // reading their texts turns them down. Their numbers are not returned.
        for (int k = 0; k < 4; ++k) SaveNew("MISS", "BETA OMEGA ALPHA");
        FlushDocUpdates();
        return hits;
    }
    DataBase& Reopen() {
        database = std::make_unique<DataBase>();
        database->AddVolume(Path().c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        return *database;
    }
    // A log that was not created reads as empty, so a comparison with "" also covers the case of
    // nothing logged.
    std::string Log() { return folder.Exists("search.log") ? folder.Read("search.log") : ""; }

    static std::string log;
    const char* (*oldLog)() = nullptr;
};
std::string FinalCheckTest::log;

TEST_F(FinalCheckTest, ADamagedCandidateIsCountedAndLoggedWhileTheOthersAreFound) {
    std::vector<uint32_t> hits = SaveHits();
    const uint32_t damaged = hits[3];
    uint32_t block = 0;
    uint16_t volumeNumber = 0;
    ASSERT_NE(database->VolumeOfDocument(damaged, block, volumeNumber), nullptr);
    const uint64_t at = database->GetVolume(0)->BlockOffset(block);
    // The database is closed before the bytes are changed, and reopened afterwards, so the search
    // reads the changed block from disk and not from anything still held in memory.
    database.reset();
    {
        // The frame no longer says "document".
        std::fstream file(folder.HostPath("v.db4"), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        // The stream lives in a block of its own: leaving it closes the file and writes the byte
        // out before Reopen.
        file.seekp(std::streamoff(at + 4));
        file.put('?');
    }
    DataBase& db = Reopen();
    SearchShortfall shortfall;
    const DocArray found = PhraseSearch(db, "ALPHA BETA", &shortfall);
    hits.erase(hits.begin() + 3);
    EXPECT_EQ(Numbers(found), hits);
    // The damaged document is missing from the result but not silently: it is counted, its error
    // is kept as the first, and RaiseIfIncomplete throws that error for callers who need a full
    // answer.
    EXPECT_EQ(shortfall.unchecked, 1u);
    ASSERT_TRUE(shortfall.first.has_value());
    EXPECT_EQ(shortfall.first->Code(), kErrCorrupted);
    EXPECT_EQ(RaisedBy([&] { shortfall.RaiseIfIncomplete(); }).code, kErrCorrupted);
    EXPECT_NE(Log().find("could not check document " + std::to_string(damaged) + ":"), std::string::npos) << Log();
}

TEST_F(FinalCheckTest, ACandidateDeletedByAnotherProcessIsSimplyNotFound) {
    std::vector<uint32_t> hits = SaveHits();
    const uint32_t gone = hits[5];
    const std::string path = Path();
    // On the first document checked, a second process deletes a later one.
    struct DeleteOnFirstCheck : DataBaseYield {
        std::string path;
        uint32_t number = 0;
        std::string answer;
        void Progress(uint32_t, uint32_t done, uint32_t total) override {
            // Acts once, on the first report with a known total and nothing done yet. At that
            // moment the sixth hit is already a candidate but has not been read. A filled answer
            // keeps later calls from deleting again.
            if (total == 0 || done != 0 || !answer.empty()) return;
            ChildProcess child([this](ChildProcess::Link&) -> std::string {
                DataBase other;
                other.AddVolume(path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
                DeleteDocument(number, &other, nullptr, nullptr, 0);
                // The flush comes before the return, so once the parent has the answer, the
                // deletion is finished and the check goes on over the changed volume.
                FlushDocUpdates();
                return "deleted";
            });
            answer = child.Result();
        }
    } deleter;
    deleter.path = path;
    deleter.number = gone;
    SearchShortfall shortfall;
    const DocArray found = PhraseSearch(*database, "ALPHA BETA", &shortfall, &deleter);
    // Shows that the deletion really took place during the search; the expectations below mean
    // nothing without it.
    EXPECT_EQ(deleter.answer, "deleted");
    hits.erase(hits.begin() + 5);
    EXPECT_EQ(Numbers(found), hits);
    // Unlike damage, a document deleted meanwhile is not a shortfall: it is neither counted nor
    // kept as an error nor logged.
    EXPECT_EQ(shortfall.unchecked, 0u);
    EXPECT_FALSE(shortfall.first.has_value());
    EXPECT_EQ(Log(), "");
}

TEST_F(ContextTest, NaturalLanguageRanking) {
    Open();
    DataBase& db = *database;
    const uint32_t both1 = SaveNew("one", "ALPHA BETA OMEGA");
    const uint32_t both2 = SaveNew("two", "ALPHA BETA OMEGA");
    const uint32_t citing = SaveNew("three", "ALPHA BETA OMEGA", both1);
    const uint32_t alpha = SaveNew("four", "ALPHA OMEGA GAMMA");
    const uint32_t beta = SaveNew("five", "BETA OMEGA DELTA");
    SaveNew("five too", "BETA DELTA");  // BETA is the more frequent word
    SaveNew("six", "GAMMA DELTA");
    FlushDocUpdates();
    DocArray all;
    db.AllDocuments(all);

    WeightedWordsQuery query(&db, &all);
    TermWeights weights;
    query.Evaluate("alpha beta", weights, nullptr);
    DocArray found;
    weights.CollectDocuments(found);
    EXPECT_TRUE(found.Equals(query.Result()));
    // Seven documents are saved, and all but "six" hold ALPHA or BETA; one of the two words is
    // enough to be found.
    EXPECT_EQ(found.Count(), 6);
    for (const TermWeight& w : weights) {
        EXPECT_GE(w.weight, 1u);
        EXPECT_LE(w.weight, 100u);
    }
    // All words above some; the cited document above its equals.
    EXPECT_GT(weights.Find(both2), weights.Find(alpha));
    EXPECT_GT(weights.Find(both2), weights.Find(beta));
    // Citing another document does not raise the citing one: it weighs the same as both2, which
    // has the same text and no link. Being cited raises both1.
    EXPECT_EQ(weights.Find(both2), weights.Find(citing));
    EXPECT_GT(weights.Find(both1), weights.Find(both2));

    // One word: one tier of every document holding it.
    query.Evaluate("GAMMA", weights, nullptr);
    // Only "four" and "six" hold GAMMA. With a single word there is no partial match, so the
    // second tier stays empty. The same query object is used again, and nothing of the first
    // search may remain.
    EXPECT_EQ(query.TierAt(0).documents.Count(), 2);
    EXPECT_EQ(query.TierAt(1).documents.Count(), 0);
    EXPECT_EQ(query.Result().Count(), 2);

    EXPECT_EQ(CodeOf([&] { query.Evaluate("THE", weights, nullptr); }), 952);

    // A result past 8190 documents is refused.
    DocArray many;
    for (uint32_t d = 1; d <= 8191; ++d) many.Insert(d);
    WeightedWordsQuery bounded(&db, &many);
    bounded.AddPattern("ALPHA");
    bounded.Prepare(&db);
    // The sample is given its documents by hand, after Prepare, so that the limit can be reached
    // without saving 8,191 documents. BuildTiers accepts the set; the refusal comes from
    // VolumeWeights.
    bounded.Sample(0).Documents().Assign(many);
    bounded.BuildTiers();
    EXPECT_EQ(bounded.Result().Count(), 8191);
    EXPECT_EQ(CodeOf([&] { bounded.VolumeWeights(nullptr); }), 1753);
}

TEST(TermWeightsTest, NormaliseMapsOntoOneToHundred) {
    struct Case {
        std::vector<uint32_t> in, out;
    };
    // The smallest weight goes to 1 and the largest to 100, with the rest spread evenly between
    // and rounded down: 20 lies halfway from 10 to 30, and 1 + 99 / 2 = 50.5 becomes 50. Equal
    // weights, or a single one, have no spread to divide by and all become 100.
    const Case cases[] = {
        {{7, 7, 7}, {100, 100, 100}},
        {{10, 20, 30}, {1, 50, 100}},
        {{5}, {100}},
    };
    for (const Case& c : cases) {
        TermWeights w;
        for (uint32_t i = 0; i < c.in.size(); ++i) w.Add({i + 1, c.in[i]}, 0);
        w.Normalise();
        std::vector<uint32_t> out;
        for (const TermWeight& pair : w) out.push_back(pair.weight);
        EXPECT_EQ(out, c.out);
    }
    TermWeights w;
    w.Add({4, 3}, 0);
    // Scale multiplies the stored weight, 3 * 7 = 21, and does not bring it into the range of 1 to
    // 100.
    w.Scale(7);
    EXPECT_EQ(w.Find(4), 21u);
}

}  // namespace context_test
