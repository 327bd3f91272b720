// A small demo database made as the build makes the big one: the start
// document cites acts through the links the linking placed, and every
// area and attribute is named.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/Fields.h"
#include "demo/DemoDatabase.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"
#include "testsupport/TestFolder.h"

namespace {

TEST(DemoDatabase, StartDocumentCitesActs) {
    BindLanguage(0);
    TestFolder folder;
    const demo::DemoSummary made = demo::MakeDemoDatabase(folder.HostPath("db").string(), 60, 3);
    EXPECT_EQ(made.documents, 61u);
    EXPECT_GT(made.links, 10u);
    {
        DataBase database;
        database.AddVolume(folder.SystemPath("db/DEMO.DB4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        Doc start(&database);
        start.Read(made.startDocument);
        TavrixField* cited = start.FieldOfAttribute(link_corpus::kCited);
        ASSERT_NE(cited, nullptr);
        // Each of the acts it lists is a link.
        auto* text = dynamic_cast<DocTextField*>(start.FieldOfAttribute(link_corpus::kText));
        ASSERT_NE(text, nullptr);
        uint32_t links = 0;
        for (uint32_t i = 0; i < text->Count(); ++i)
            if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i)))
                for (uint32_t k = 0; k < p->Markers().Count(); ++k)
                    links += (p->Markers()[k].kind & 0xFF) == kMarkLink;
        EXPECT_GE(links, 5u);
        // Every area and attribute has the name the search card shows.
        const DefAreas& structure = *database.Structure();
        ASSERT_EQ(structure.Count(), 4u);
        EXPECT_EQ(std::string(structure.FindByNumber(link_corpus::kActs)->Name()),
                  link_corpus::ToCp1251("Правовые акты"));
        for (uint32_t i = 0; i < structure.Count(); ++i) {
            const DefFields& area = *structure.AreaAt(i);
            EXPECT_STRNE(area.Name(), "") << structure.NumberAt(i);
            for (uint32_t k = 0; k < area.Count(); ++k)
                EXPECT_STRNE(area.AttributeAt(k)->Name(), "") << structure.NumberAt(i) << ":" << area.NumberAt(k);
        }
    }
    UnbindLanguage();
}

}  // namespace
