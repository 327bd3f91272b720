// A script's walk over a sorted "List" reaches its ends and its middle
// through sorts that start at the nearer end: every position it reads holds
// what the whole sort holds there. Within a run of equal keys each end
// fills in an order of its own, so positions are compared by key, and a
// run read whole must hold the same documents.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScriptDataBaseFixture.h"
#include "core/PackedDate.h"
#include "database/fields/DateField.h"
#include "search/SearchEngine.h"

namespace list_walk {
namespace {

using namespace scriptdb;

constexpr uint16_t kDateAttribute = 5;
constexpr int kDocuments = 150;

class DocListWalkTest : public ScriptDataBaseTest {
protected:
    static void SetUpTestSuite() {
        ScriptDataBaseTest::SetUpTestSuite();
        RegisterSearchEngine();
    }
    void SetUp() override {
        ScriptDataBaseTest::SetUp();
        CreateGlobalScope();
        DefAreas* structure = TestStructure(false);
        structure->FindByNumber(kActs)->AddAttribute(kDateAttribute,
                                                     Attribute("date", kDateFieldType, DefNumField::kIndexed));
        const std::vector<IndexedAttribute> indexed = IndexedAttributes(*structure);
        MakeVolumeFile(Path("walk.db4"), structure, indexed.data(), uint32_t(indexed.size()));
        structure->Release();
        Open({Path("walk.db4")});
        // Three documents to a name and to a date, in an order other than
        // the numbers'; every tenth document has neither.
        for (int k = 0; k < kDocuments; ++k) {
            Doc doc(database.get());
            doc.SetArea(kActs);
            const int group = (k * 7) % (kDocuments / 3);
            if (k % 10 != 9) {
                char name[16];
                snprintf(name, sizeof name, "W%03d", group);
                doc.SetStringField(1, name);
                doc.AddField(new DateField(kDateAttribute, MakePackedDate(2000 + group / 12, group % 12 + 1, 1)));
            }
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            keyOf[doc.Number()] = k % 10 == 9 ? -1 : group;
        }
        run = std::make_unique<SourceRun>(database.get());
    }
    void TearDown() override {
        run.reset();
        ReleaseGlobalScope();
        ScriptDataBaseTest::TearDown();
    }

    std::vector<uint32_t> Numbers(const std::string& source) {
        std::vector<uint32_t> numbers;
        const std::string text = run->Text(source);
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find(' ', at);
            numbers.push_back(uint32_t(std::stoul(text.substr(at, end - at))));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return numbers;
    }

    // The keys in whole-sort order: ascending groups (descending when
    // reversed), documents without a value last.
    std::vector<int> SortedKeys(bool reversed) const {
        std::vector<int> keys;
        for (const auto& [number, key] : keyOf)
            if (key >= 0) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        if (reversed) std::reverse(keys.begin(), keys.end());
        keys.resize(keyOf.size(), -1);
        return keys;
    }

    // The documents read at positions hold the keys the whole sort has
    // there, none twice, and every run read whole its documents.
    void ExpectAgrees(const std::map<int, uint32_t>& read, bool reversed, const std::string& what) {
        const std::vector<int> keys = SortedKeys(reversed);
        std::set<uint32_t> seen;
        for (const auto& [position, number] : read) {
            ASSERT_LT(size_t(position), keys.size()) << what;
            ASSERT_TRUE(keyOf.count(number)) << what << " position " << position;
            EXPECT_EQ(keyOf.at(number), keys[size_t(position)]) << what << " position " << position;
            EXPECT_TRUE(seen.insert(number).second) << what << " document " << number << " twice";
        }
        for (size_t start = 0; start < keys.size();) {
            size_t end = start;
            while (end < keys.size() && keys[end] == keys[start]) ++end;
            bool whole = true;
            std::set<uint32_t> got, want;
            for (size_t p = start; p < end; ++p) {
                auto it = read.find(int(p));
                if (it == read.end()) {
                    whole = false;
                } else {
                    got.insert(it->second);
                }
            }
            for (const auto& [number, key] : keyOf)
                if (key == keys[start]) want.insert(number);
            if (whole) {
                EXPECT_EQ(got, want) << what << " run at " << start;
            }
            start = end;
        }
    }

    std::map<uint32_t, int> keyOf;  // document -> name group, -1 without
    std::unique_ptr<SourceRun> run;
};

TEST_F(DocListWalkTest, EndsAndMiddleAgreeWithTheWholeSort) {
    struct Case {
        const char* what;
        uint16_t order;
        const char* walk;  // a script answering "position document" pairs
    } cases[] = {
        {"first", 1, "ok = I.first(); k = 0; while (ok && k < 12) { s = s + k + ' ' + I.numDoc + ' '; ok = !I.next(); k = k + 1; }"},
        {"last", 1, "ok = I.last(); k = L.Size - 1; while (ok && k >= L.Size - 20) { s = s + k + ' ' + I.numDoc + ' '; ok = !I.prev(); k = k - 1; }"},
        {"middle", 1, "for (p = 60; p < 75; p = p + 1) { I.absolute(p + 1); s = s + p + ' ' + I.numDoc + ' '; }"},
        {"near the end", 1, "for (p = 110; p < 122; p = p + 1) { I.absolute(p + 1); s = s + p + ' ' + I.numDoc + ' '; }"},
        {"by date, last", kDateAttribute, "ok = I.last(); k = L.Size - 1; while (ok && k >= L.Size - 20) { s = s + k + ' ' + I.numDoc + ' '; ok = !I.prev(); k = k - 1; }"},
        {"by date, middle", kDateAttribute, "for (p = 40; p < 52; p = p + 1) { I.absolute(p + 1); s = s + p + ' ' + I.numDoc + ' '; }"},
    };
    for (const Case& c : cases) {
        const std::string source = "L = new List(10); L.Order = " + std::to_string(c.order) +
                                   "; I = new ListIterator(L); s = ''; " + c.walk + " return s;";
        const std::vector<uint32_t> pairs = Numbers(source);
        ASSERT_FALSE(pairs.empty()) << c.what;
        std::map<int, uint32_t> read;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) read[int(pairs[i])] = pairs[i + 1];
        ExpectAgrees(read, false, c.what);
    }
    // The list's own positions, whole and reversed, read from the start.
    for (bool reversed : {false, true}) {
        const std::string source = std::string("L = new List(10); L.Order = 1; L.isReverse = ") +
                                   (reversed ? "true" : "false") +
                                   "; s = ''; for (p = 0; p < L.Size; p = p + 1) s = s + p + ' ' + L.NumDocByOrder(p) + ' '; return s;";
        const std::vector<uint32_t> pairs = Numbers(source);
        std::map<int, uint32_t> read;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) read[int(pairs[i])] = pairs[i + 1];
        EXPECT_EQ(read.size(), size_t(kDocuments));
        ExpectAgrees(read, reversed, reversed ? "whole, reversed" : "whole");
    }
}

// A list changed under a walk: the iterator's sort goes on over the
// documents it started with, and a walk from the other end sorts the list
// as it is then.
TEST_F(DocListWalkTest, AListChangedMidWalkKeepsTheWalkAndTheOtherEndSeesIt) {
    const std::vector<uint32_t> numbers = Numbers(
        "L = new List(10); L.Order = 1; I = new ListIterator(L); s = ''; ok = I.first(); k = 0;"
        "while (ok && k < 8) { d = I.numDoc; s = s + k + ' ' + d + ' '; if (k == 1 || k == 3)"
        "  L.Delete(d); ok = !I.next(); k = k + 1; }"
        "I.last(); return s + I.getAbsolutePos() + ' ' + L.Size;");
    ASSERT_EQ(numbers.size(), 18u);
    std::map<int, uint32_t> read;
    for (size_t i = 0; i + 1 < 16; i += 2) read[int(numbers[i])] = numbers[i + 1];
    ExpectAgrees(read, false, "changed mid-walk");
    EXPECT_EQ(numbers[16], uint32_t(kDocuments - 3));
    EXPECT_EQ(numbers[17], uint32_t(kDocuments - 2));
}

}  // namespace
}  // namespace list_walk
