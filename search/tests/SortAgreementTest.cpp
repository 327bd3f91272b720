// Whole sorts through the key array against the record tree's byte order of
// the same index keys: names in both cases of Cyrillic and Latin letters,
// numbers as text, dates, equal keys and documents without a value. Within
// a run of equal keys each method has its own order, so the orders are
// compared as runs: the same keys in the same order, each with the same
// documents.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SortBuff.h"
#include "SortFixture.h"
#include "database/fields/DateField.h"
#include "database/fields/StringField.h"

namespace sort_test {
namespace {

using search_test::kNo;

// A run: the key (empty: no value) and its documents, ascending.
using Runs = std::vector<std::pair<std::string, std::vector<uint32_t>>>;

class SortAgreementTest : public SortTest {
protected:
    uint32_t AddRow(const std::string& name, const char* no, PackedDate date) {
        Doc doc(database.get());
        doc.SetArea(kArea);
        if (!name.empty()) doc.AddField(new StringField(name.c_str(), kName));
        if (no) doc.AddField(new NumberField(no, kNo));
        if (date) doc.AddField(new DateField(kDate, date));
        doc.BeginSave(nullptr, Volume(0), Doc::LockNumber::kYes);
        doc.Store(locks.get());
        doc.EndSave();
        return doc.Number();
    }

    // The index keys of the document's values of the fields; empty
    // without a value.
    std::vector<std::string> Keys(uint32_t number, std::initializer_list<uint16_t> fields) {
        Doc doc(database.get());
        doc.ReadShortData(number, 1);
        std::vector<std::string> keys;
        for (uint16_t field : fields) {
            TavrixField* f = doc.FieldOfAttribute(field);
            uint8_t key[kFieldKeySize + 1] = {};
            const uint32_t n = f ? f->FormatKey(key, database->GetLanguageInfo()) : 0;
            keys.emplace_back(reinterpret_cast<const char*>(key), n);
        }
        return keys;
    }

    Runs RunsOf(const std::vector<uint32_t>& order, const std::map<uint32_t, std::string>& keys) {
        Runs runs;
        for (uint32_t n : order) {
            const std::string& key = keys.at(n);
            if (runs.empty() || runs.back().first != key) runs.push_back({key, {}});
            runs.back().second.push_back(n);
        }
        for (auto& run : runs) std::sort(run.second.begin(), run.second.end());
        return runs;
    }

    // Sorted by name, the one entry of each key that carries a tag (the
    // last of its run) carries the check of the key's text and its zero.
    void ExpectNameTags(SortDocs& sort, const std::map<uint32_t, std::string>& keys) {
        std::vector<std::string> tagged, valued;
        for (uint32_t i = 0; i < sort.Count(); ++i) {
            const std::string& key = keys.at(sort.GetDocument(i));
            if (!key.empty() && (valued.empty() || valued.back() != key)) valued.push_back(key);
            const uint16_t tag = sort.GetAt(i);
            if (!tag) continue;
            tagged.push_back(key);
            EXPECT_EQ(tag, SortValueCheck(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size())))
                << i;
        }
        EXPECT_EQ(tagged, valued);
    }

    // The order of the old record tree: the keys' bytes, documents without
    // a value last.
    std::vector<uint32_t> TreeOrder(const std::vector<uint32_t>& documents,
                                    const std::map<uint32_t, std::string>& keys) {
        SortBuff tree;
        std::vector<uint32_t> order, without;
        for (uint32_t n : documents) {
            const std::string& key = keys.at(n);
            if (key.empty()) {
                without.push_back(n);
            } else {
                tree.Add(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()), n);
            }
        }
        tree.StartAscending();
        uint32_t value;
        uint16_t crc;
        int changed;
        while (tree.NextAscending(value, crc, changed)) order.push_back(value);
        order.insert(order.end(), without.begin(), without.end());
        return order;
    }
};

TEST_F(SortAgreementTest, KeyArraySortsAgreeWithTheRecordTreeOnATableOfKeys) {
    Open({"one.db4"});
    // cp1251: дело, Дело, ДЕЛО, ёж, Ёж, еж, Ежи, абв, Абв.
    static const char* const names[] = {"\xE4\xE5\xEB\xEE", "\xC4\xE5\xEB\xEE", "\xC4\xC5\xCB\xCE", "\xB8\xE6",
                                        "\xA8\xE6", "\xE5\xE6", "\xC5\xE6\xE8", "\xE0\xE1\xE2", "\xC0\xE1\xE2",
                                        "abc", "ABC", "a b", "10", "9", ""};
    static const char* const numbers[] = {"5", "12", "012", "0012", "120", "7", "99", "1250", nullptr};
    static const int years[] = {1950, 1999, 2000, 2024, 2001, 0};
    // Enough documents for several pages of entries and of runs, most
    // keys shared by two documents and some by many.
    std::vector<uint32_t> all;
    Batch();
    for (uint32_t i = 0; i < 1500; ++i) {
        std::string name = names[i % 15];
        if (!name.empty() && i % 3) name += " " + std::to_string((i / 15) % 60);
        const int year = years[(i * 5) % 6];
        const PackedDate date = year ? MakePackedDate(year, 1 + int(i % 12), 1 + int(i / 12) % 28) : 0;
        all.push_back(AddRow(name, numbers[(i * 7) % 9], date));
    }
    Flush();
    DocArray list = Set(all);
    std::map<uint32_t, std::string> keysOf[3];
    for (uint32_t n : all) {
        const std::vector<std::string> k = Keys(n, {kName, kNo, kDate});
        for (int f = 0; f < 3; ++f) keysOf[f][n] = k[size_t(f)];
    }
    int column = 0;
    for (uint16_t field : {kName, kNo, kDate}) {
        SCOPED_TRACE(field);
        const std::map<uint32_t, std::string>& keys = keysOf[column++];
        const Runs expected = RunsOf(TreeOrder(all, keys), keys);
        ASSERT_GE(expected.size(), 9u);

        const ShortArray byField = Fields({field});
        SortDocs head(&byField, &list, nullptr, database.get(), nullptr, 0);
        ASSERT_TRUE(head.UsesKeyArray());
        EXPECT_EQ(RunsOf(Order(head), keys), expected);
        if (field == kName) ExpectNameTags(head, keys);
        SortDocs tail(&byField, &list, nullptr, database.get(), &kTailAnchor, 0);
        std::vector<uint32_t> fromEnd(tail.Count());
        for (uint32_t i = tail.Count(); i-- > 0;) fromEnd[i] = tail.GetDocument(i);
        // Filling from the end, the documents without a value are placed
        // first, at the end of the list, where the head's sort has them.
        EXPECT_EQ(RunsOf(fromEnd, keys), expected);

        // A short list: read into the record tree, and through the key
        // array the full sort left complete.
        std::vector<uint32_t> some;
        for (uint32_t i = 0; i < all.size(); i += 37) some.push_back(all[i]);
        DocArray few = Set(some);
        const Runs shortExpected = RunsOf(TreeOrder(some, keys), keys);
        SortDocs read(&byField, &few, nullptr, database.get(), nullptr, 0);
        ASSERT_FALSE(read.UsesKeyArray());
        EXPECT_EQ(RunsOf(Order(read), keys), shortExpected);
        SortDocs walked(&byField, &few, nullptr, database.get(), &kHeadAnchor, 0);
        ASSERT_TRUE(walked.UsesKeyArray());
        EXPECT_EQ(RunsOf(Order(walked), keys), shortExpected);
        if (field == kName) ExpectNameTags(walked, keys);
    }
}

}  // namespace
}  // namespace sort_test
