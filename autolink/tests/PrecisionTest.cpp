// Precision of the four methods that link acts (1 legal acts, 4 fixed
// phrases, 3 dates with numbers, 10 references inside the act) with the
// refinement to places, on a fixture written and labelled by hand:
// tests/data/precision holds acts in the corpus generator's layout, and its
// links.tsv names the target and place of every reference in them.
#include "MethodFixture.h"

namespace method_test {
namespace {

using PrecisionTest = MethodTest;

TEST_F(PrecisionTest, LinksPlacedOnTheLabelledFixtureAreRight) {
    const std::string folder = std::string(TAVRIX_AUTOLINK_TEST_DATA) + "/precision";
    lc::SaveRuleDocuments(*database);
    lc::LoadedCorpus corpus = lc::LoadFolder(*database, folder);
    const std::vector<lc::ExpectedLink> expected = lc::ReadLinks(folder);
    ASSERT_EQ(corpus.documents.size(), 9u);

    engine = std::make_unique<AutoLinker>(database.get());
    engine->refine = 1;
    for (int32_t kind : {1, 4, 3, 10}) ASSERT_EQ(engine->AddMethod(kind, 1), 1) << kind;
    lc::Score score;
    for (const auto& [file, number] : corpus.documents) {
        Doc doc(database.get());
        doc.Read(number);
        for (int32_t kind : {1, 4, 3, 10}) engine->ProcessDocument(doc, kind, 1);
        lc::AddScore(corpus, expected, file, lc::CollectLinks(*database, corpus, file, doc), score);
    }
    std::string wrong;
    for (const std::string& line : score.wrong) wrong += Utf8(line) + "\n";
    EXPECT_GE(score.Ratio(score.rightTarget, score.placed), 0.95) << wrong;
    EXPECT_GE(score.Ratio(score.rightPlace, score.placeLinks), 0.95) << wrong;
    EXPECT_GT(score.placed, 0u);
    printf("placed %u links for %u listed; targets: precision %.2f, recall %.2f; places: precision %.2f, recall "
           "%.2f\n%s",
           score.placed, score.expected, score.Ratio(score.rightTarget, score.placed),
           score.Ratio(score.foundTarget, score.expected), score.Ratio(score.rightPlace, score.placeLinks),
           score.Ratio(score.foundPlaces, score.expectedPlaces), wrong.c_str());
}

}  // namespace
}  // namespace method_test
