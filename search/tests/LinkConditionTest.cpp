// The link condition, its result cache and the database signature.
#include "ConditionHash.h"
#include "SearchFixture.h"
#include "database/app/DataBaseSignature.h"

using namespace search_test;

namespace {

LinkCondition* MakeLink(uint16_t mode, std::initializer_list<uint32_t> targets, uint16_t number = kCites) {
    auto* c = new LinkCondition(number);
    c->SetMode(mode);
    for (uint32_t t : targets) c->Targets().Insert(t);
    return c;
}

}  // namespace

class LinkConditionTest : public SearchTest {
protected:
};

// Modes 0, 1 and 2 across two volumes give by targets (many candidates)
// what they give by probing (few) and what each document says.
TEST_F(LinkConditionTest, ByTargetsAndByCandidatesAgree) {
    Generate();
    const DocArray existing = Existing();
    DocArray few;
    for (uint32_t k = 0; k < 60; k += 7) few.Insert(numbers[k]);
    for (uint16_t mode : {0, 1, 2}) {
        for (const DocArray* restriction : std::initializer_list<const DocArray*>{nullptr, &few}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (restriction ? " few" : " many"));
            Template card(kArea);
            // Field 2 in mode 0 would take the shortcut; this is the volume walk.
            card.AddField(MakeLink(mode, {kTarget, kTarget + 1}));
            VolumeResults records(*database, kArea, restriction);
            DocArray byIndex;
            for (uint32_t v = 0; v < records.Count(); ++v) {
                DocArray found;
                const uint32_t flags =
                    static_cast<LinkCondition*>(card.FirstField())->EvaluateVolume(records[v], found, kArea, nullptr);
                EXPECT_EQ(flags, mode == 2 ? 0u : uint32_t(kInArea));
                found.Intersect(records[v].candidates);
                byIndex.Union(found);
            }
            // Field 2 answers yes for every document, so the truth comes
            // from the link values themselves.
            DocArray truth;
            for (uint32_t n : List(existing)) {
                if (restriction && !restriction->Contains(n)) continue;
                Doc doc(database.get());
                doc.Read(n);
                const uint32_t cites = doc.FindField(kLinkFieldType, kCites)->GetValue();
                const bool cited = cites == kTarget || cites == kTarget + 1;
                if (mode == 0 ? cited : mode == 2 ? !cited : false) truth.Insert(n);
            }
            EXPECT_EQ(List(byIndex), List(truth));
            // Mode 1 with two targets: no document cites both.
            if (mode == 1) {
                EXPECT_EQ(truth.Count(), 0);
            }
        }
    }
    // Without targets nothing is narrowed and every document says yes.
    std::unique_ptr<LinkCondition> none(MakeLink(1, {}));
    VolumeResults records(*database, kArea, nullptr);
    DocArray found;
    EXPECT_EQ(none->EvaluateVolume(records[0], found, kArea, nullptr), uint32_t(kNotApplied));
    FindDoc doc(database.get());
    doc.Read(numbers[0]);
    EXPECT_EQ(none->MatchDocument(Volume(0), doc), 1);
}

// The citers of one target through field 2 are cached: a second search
// takes the cached set without opening an index; any save empties the
// cache.
TEST_F(LinkConditionTest, CitersOfATargetComeFromTheCache) {
    Generate();
    ConditionHash* hash = ConditionHash::Of(database.get());
    ASSERT_NE(hash, nullptr);
    Template card(kArea);
    // Nine targets over 58 documents: enough pairs to walk the citers of
    // each target (and cache them) rather than probe each document.
    card.AddField(MakeLink(0, {kTarget + 2, 1, 2, 3, 4, 5, 6, 7, 8}));
    DocArray first;
    card.SearchByTemplate(first, database.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(List(first), List(Citing(kTarget + 2)));
    EXPECT_GT(first.Count(), 0);
    ASSERT_EQ(hash->Count(), 9u);

    // A number only the cache can give proves that no index is read.
    uint8_t key[8];
    ConditionHash::LinkKey(kArea, kTarget + 2, key);
    DocArray* cached = hash->Find(key, 8);
    ASSERT_NE(cached, nullptr);
    cached->Insert(numbers[0]);
    DocArray second;
    card.SearchByTemplate(second, database.get(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(second.Contains(numbers[0]));

    SaveNew(99, Volume(1));
    FlushDocUpdates();
    EXPECT_EQ(hash->Count(), 0u);
    DocArray third;
    card.SearchByTemplate(third, database.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(List(third), List(Citing(kTarget + 2)));
}

// With 60 entries only every 64th request of the pool frees one; a busy
// cache frees nothing.
TEST_F(LinkConditionTest, TheCacheGivesMemoryBackSparingly) {
    DataBase& db = Open({"one.db4"});
    ConditionHash* hash = ConditionHash::Of(&db);
    DocArray set;
    set.Insert(1);
    for (uint32_t t = 0; t < 60; ++t) {
        uint8_t key[8];
        ConditionHash::LinkKey(kArea, t, key);
        hash->Add(key, 8, set, db, kArea);
    }
    ASSERT_EQ(hash->Count(), 60u);
    {
        ConditionHash::Busy busy(hash);
        EXPECT_EQ(hash->FreeMemory(), 0);
    }
    std::vector<uint32_t> counts;
    for (int call = 0; call < 129; ++call) {
        hash->FreeMemory();
        counts.push_back(hash->Count());
    }
    EXPECT_EQ(counts[0], 59u);
    EXPECT_EQ(counts[63], 59u);
    EXPECT_EQ(counts[64], 58u);
    EXPECT_EQ(counts[128], 57u);
    // The least recently used entry went first: target 0 was added first.
    uint8_t key[8];
    ConditionHash::LinkKey(kArea, 0, key);
    EXPECT_EQ(hash->Find(key, 8), nullptr);
    ConditionHash::LinkKey(kArea, 59, key);
    EXPECT_NE(hash->Find(key, 8), nullptr);
}

// The signature: 0 without volumes; attaching a volume or saving makes a
// stored one stale; a volume without the area does not count for it.
TEST_F(LinkConditionTest, SignaturesNoticeVolumesAndSaves) {
    DataBase empty;
    EXPECT_EQ(DataBaseSignature::Compute(empty, DataBaseSignature::kAllAreas), 0);
    DataBase& db = Open({"one.db4"});
    DataBaseSignature all, area{int16_t(kArea)}, other{int16_t(kOtherArea)};
    all.Store(db);
    area.Store(db);
    EXPECT_NE(all.Checksum(), 0);
    SaveNew(1, Volume(0));
    EXPECT_EQ(all.IsCurrent(db), 0);
    EXPECT_EQ(area.IsCurrent(db), 0);
    area.Store(db);
    other.Store(db);
    MakeSearchVolume(Path("without.db4"), false);
    db.AddVolume(Path("without.db4").c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    EXPECT_EQ(area.IsCurrent(db), 1);
    EXPECT_EQ(other.IsCurrent(db), 0);
    // A stale entry of the result cache goes before the next search.
    ConditionHash* hash = ConditionHash::Of(&db);
    DocArray set;
    uint8_t key[8];
    ConditionHash::LinkKey(kArea, 1, key);
    hash->Add(key, 8, set, db, kArea);
    SaveNew(2, Volume(0));
    Template card(kArea);
    DocArray found;
    card.SearchByTemplate(found, &db, nullptr, nullptr, nullptr);
    EXPECT_EQ(hash->Count(), 0u);
}
