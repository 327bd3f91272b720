// A small demo database made as the build makes the big one: the start
// document cites acts through the links the linking placed, every area and
// attribute is named, the search card's link panels offer the kinds and
// bodies, names are designations a user tells apart, and a long code, a
// table, a scheme and an attached PDF come back whole; the help topics the
// program asks for are in the help volume, numbered apart from the acts and
// linked to each other, the help search finds them, and the acts' form has
// an information line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "HelpVolume.h"
#include "core/LangDll.h"
#include "core/PictureData.h"
#include "database/app/AppDataBase.h"
#include "database/app/DataBase.h"
#include "database/app/SearchHooks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/TermWeights.h"
#include "demo/DemoDatabase.h"
#include "docmodel/BinField.h"
#include "docmodel/DocObjPict.h"
#include "docmodel/DocObjTable.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/Form.h"
#include "docmodel/FormHash.h"
#include "docmodel/FormScript.h"
#include "docmodel/FormTemplate.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"
#include "search/Conditions.h"
#include "search/ContextCondition.h"
#include "search/SearchEngine.h"
#include "search/SearchObjects.h"
#include "shell/Help.h"
#include "testsupport/TestFolder.h"
#include "viewer/ScrObjList.h"
#include "viewer/ScreenDoc.h"

namespace {

namespace lc = link_corpus;

constexpr uint32_t kMadeActs = 60;
constexpr uint32_t kMadeSeed = 3;

// The text of a paragraph without its marker bytes and the blanks a stored
// paragraph ends with.
std::string PlainText(DocObjText& paragraph) {
    std::string text;
    for (uint8_t c : paragraph.Bytes())
        if (c != 0 && c != 1 && c != 4 && c != 5) text += char(c);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string StringOf(Doc& doc, uint16_t attribute) {
    char text[1024] = "";
    if (TavrixField* f = doc.FieldOfAttribute(attribute)) f->GetText(text, sizeof text);
    return text;
}

class DemoDatabase : public testing::Test {
protected:
    static void SetUpTestSuite() {
        BindLanguage(0);
        folder = new TestFolder;
        made = demo::MakeDemoDatabase(folder->HostPath("db").string(), kMadeActs, kMadeSeed);
        acts = new std::vector<demo::DemoAct>(demo::GenerateActs(kMadeActs, kMadeSeed));
    }
    static void TearDownTestSuite() {
        delete acts;
        delete folder;
        UnbindLanguage();
    }
    void SetUp() override {
        database = std::make_unique<DataBase>();
        database->AddVolume(folder->SystemPath("db/DEMO.DB4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly,
                            0);
    }
    // The act whose designation the document carries, null for none.
    const demo::DemoAct* ActOf(uint32_t document) {
        Doc doc(database.get());
        doc.Read(document);
        for (const demo::DemoAct& act : *acts)
            if (lc::ToCp1251(act.name) == StringOf(doc, lc::kTitle)) return &act;
        return nullptr;
    }
    uint32_t DocumentOf(const demo::DemoAct& act) {
        DocArray all;
        database->AllDocuments(all);
        for (int32_t i = 0; i < all.Count(); ++i)
            if (ActOf(all.GetAt(uint32_t(i))) == &act) return all.GetAt(uint32_t(i));
        return 0;
    }

    static TestFolder* folder;
    static demo::DemoSummary made;
    static std::vector<demo::DemoAct>* acts;
    std::unique_ptr<DataBase> database;
};

TestFolder* DemoDatabase::folder = nullptr;
demo::DemoSummary DemoDatabase::made;
std::vector<demo::DemoAct>* DemoDatabase::acts = nullptr;

TEST_F(DemoDatabase, StartDocumentCitesActs) {
    EXPECT_EQ(made.documents, kMadeActs + 1);
    EXPECT_GT(made.links, 10u);
    Doc start(database.get());
    start.Read(made.startDocument);
    TavrixField* cited = start.FieldOfAttribute(lc::kCited);
    ASSERT_NE(cited, nullptr);
    // Each act it lists is a link: five laws, a long code, a table, a
    // scheme and an attached PDF.
    ASSERT_EQ(demo::StartExamples(*acts).size(), 4u);
    auto* text = dynamic_cast<DocTextField*>(start.FieldOfAttribute(lc::kText));
    ASSERT_NE(text, nullptr);
    uint32_t links = 0;
    for (uint32_t i = 0; i < text->Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i)))
            for (uint32_t k = 0; k < p->Markers().Count(); ++k) links += (p->Markers()[k].kind & 0xFF) == kMarkLink;
    EXPECT_GE(links, 9u);
    // Every area and attribute has the name the search card shows.
    const DefAreas& structure = *database->Structure();
    ASSERT_EQ(structure.Count(), 6u);
    EXPECT_EQ(std::string(structure.FindByNumber(lc::kActs)->Name()), lc::ToCp1251("Правовые акты"));
    for (uint32_t i = 0; i < structure.Count(); ++i) {
        const DefFields& area = *structure.AreaAt(i);
        EXPECT_STRNE(area.Name(), "") << structure.NumberAt(i);
        for (uint32_t k = 0; k < area.Count(); ++k)
            EXPECT_STRNE(area.AttributeAt(k)->Name(), "") << structure.NumberAt(i) << ":" << area.NumberAt(k);
    }
}

// The card's panels of "Вид акта" and "Принявший орган" take their lists
// from the link target area; each kind finds exactly its acts.
TEST_F(DemoDatabase, LinkPanelsOfferKindsAndBodies) {
    WhereObjs objects;
    AddSearchObjectOfArea(objects, lc::kActs, *database, nullptr);
    struct Panel {
        uint16_t attribute, area;
        std::string (*of)(const demo::DemoAct&);
    };
    const Panel panels[] = {
        {lc::kTypeLink, lc::kTypes,
         [](const demo::DemoAct& a) {
             std::string upper = lc::ToCp1251(a.kind);
             for (char& c : upper)
                 if (uint8_t(c) >= 0xE0) c = char(uint8_t(c) - 0x20);
             return upper;
         }},
        {lc::kBodyLink, lc::kBodies, [](const demo::DemoAct& a) { return lc::ToCp1251(a.body); }},
    };
    // Capitals of Windows-1251, whose letters (Ё aside) are in the
    // alphabet's order.
    auto upper = [](std::string text) {
        for (char& c : text)
            if (uint8_t(c) >= 0xE0) c = char(uint8_t(c) - 0x20);
        return text;
    };
    for (const Panel& panel : panels) {
        DocArray offered;
        ASSERT_EQ(SearchByFindAttrs(*database, objects, panel.attribute, offered, nullptr), panel.area);
        std::map<std::string, uint32_t> byName;
        std::vector<std::string> listed;  // as the panel lists them, by number
        for (int32_t i = 0; i < offered.Count(); ++i) {
            Doc value(database.get());
            value.Read(offered.GetAt(uint32_t(i)));
            byName[StringOf(value, lc::kTitle)] = offered.GetAt(uint32_t(i));
            listed.push_back(upper(StringOf(value, lc::kTitle)));
        }
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << listed.front() << " ... " << listed.back();
        std::map<std::string, uint32_t> expected;  // value -> acts having it
        for (const demo::DemoAct& act : *acts)
            if (!panel.of(act).empty()) ++expected[panel.of(act)];
        ASSERT_GT(expected.size(), 3u);
        for (const auto& [name, count] : expected) {
            ASSERT_TRUE(byName.count(name)) << name;
            Template card(lc::kActs);
            auto condition = std::make_unique<LinkCondition>(panel.attribute);
            condition->Targets().Insert(byName[name]);
            card.AddField(condition.get());
            condition.release();
            DocArray found;
            card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
            ASSERT_EQ(uint32_t(found.Count()), count) << name;
            for (int32_t i = 0; i < found.Count(); ++i) {
                const demo::DemoAct* act = ActOf(found.GetAt(uint32_t(i)));
                ASSERT_NE(act, nullptr);
                EXPECT_EQ(panel.of(*act), name);
            }
        }
    }
}

// A name search lists designations, each of its own act.
TEST_F(DemoDatabase, NameSearchListsDistinctDesignations) {
    Template card(lc::kActs);
    auto words = std::make_unique<ContextCondition>();
    words->SetFieldNumber(lc::kTitle);
    words->AddPattern(lc::ToCp1251("Российской").c_str());
    card.AddField(words.get());
    words.release();
    DocArray found;
    card.SearchByTemplate(found, database.get(), nullptr, nullptr, nullptr);
    ASSERT_GT(found.Count(), 10);
    std::set<const demo::DemoAct*> named;
    for (int32_t i = 0; i < found.Count(); ++i) {
        const demo::DemoAct* act = ActOf(found.GetAt(uint32_t(i)));
        ASSERT_NE(act, nullptr) << found.GetAt(uint32_t(i));
        named.insert(act);
    }
    EXPECT_EQ(named.size(), size_t(found.Count()));
}

// A new user's first search: the first 50 acts found for "связь" (in the
// order the database keeps them) are mostly different acts, not one title
// over and over, in the database the build makes.
TEST(DemoSearch, FirstHitsForAWordHaveTitlesOfTheirOwn) {
    constexpr uint32_t kActs = 2000, kSeed = 1;
    BindLanguage(0);
    {
        TestFolder folder;
        demo::MakeDemoDatabase(folder.HostPath("db").string(), kActs, kSeed);
        std::map<std::string, std::string> titleOf;  // designation -> title
        for (const demo::DemoAct& act : demo::GenerateActs(kActs, kSeed))
            titleOf[lc::ToCp1251(act.name)] = act.title;
        DataBase database;
        database.AddVolume(folder.SystemPath("db/DEMO.DB4").c_str(), kAppend, kNextNumber, OpenAccess::kReadOnly, 0);
        Template card(lc::kActs);
        auto words = std::make_unique<ContextCondition>();
        words->AddPattern(lc::ToCp1251("связь").c_str());
        card.AddField(words.get());
        words.release();
        DocArray found;
        card.SearchByTemplate(found, &database, nullptr, nullptr, nullptr);
        ASSERT_GE(found.Count(), 50);
        std::set<std::string> titles;
        for (int32_t i = 0; i < 50; ++i) {
            Doc doc(&database);
            doc.Read(found.GetAt(uint32_t(i)));
            const auto act = titleOf.find(StringOf(doc, lc::kTitle));
            ASSERT_NE(act, titleOf.end()) << StringOf(doc, lc::kTitle);
            titles.insert(act->second);
        }
        EXPECT_GE(titles.size(), 40u);
    }
    UnbindLanguage();
}

// The long code reads back whole through the document model; the table,
// the scheme and the attached PDF are there.
TEST_F(DemoDatabase, LongCodeAndObjectsReadBack) {
    const std::vector<demo::NamedExample> examples = demo::StartExamples(*acts);
    ASSERT_EQ(examples.size(), 4u);
    auto read = [&](size_t example) {
        auto doc = std::make_unique<Doc>(database.get());
        doc->Read(DocumentOf((*acts)[examples[example].act]));
        return doc;
    };
    auto textOf = [](Doc& doc) { return dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText)); };
    {
        const demo::DemoAct& code = (*acts)[examples[0].act];
        auto doc = read(0);
        DocTextField* text = textOf(*doc);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->Count(), code.paragraphs.size());
        size_t bytes = 0;
        for (uint32_t i = 0; i < text->Count(); ++i) {
            auto* paragraph = dynamic_cast<DocObjText*>(text->ObjectAt(i));
            ASSERT_NE(paragraph, nullptr);
            const std::string expected = lc::ToCp1251(code.paragraphs[i]);
            ASSERT_EQ(PlainText(*paragraph), expected) << i;
            bytes += expected.size();
        }
        EXPECT_GT(bytes, 200000u);
    }
    {
        const demo::DemoAct& act = (*acts)[examples[1].act];
        auto doc = read(1);
        ASSERT_NE(textOf(*doc), nullptr);
        auto* table = dynamic_cast<DocObjTable*>(textOf(*doc)->ObjectAt(uint32_t(act.tableAt)));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Rows().Count(), act.table.size());
        ASSERT_EQ(table->Count(), act.table.size() * act.table[0].size());
        auto* first = dynamic_cast<DocObjText*>(table->ObjectAt(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(PlainText(*first), lc::ToCp1251(act.table[0][0]));
    }
    {
        auto doc = read(2);
        ASSERT_NE(textOf(*doc), nullptr);
        auto* picture =
            dynamic_cast<DocObjPict*>(textOf(*doc)->ObjectAt(uint32_t((*acts)[examples[2].act].pictureAt)));
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->Picture(), nullptr);
        EXPECT_GT(picture->Picture()->size, 100u);
    }
    {
        const demo::DemoAct& act = (*acts)[examples[3].act];
        auto doc = read(3);
        auto* file = dynamic_cast<BinField*>(doc->FieldOfAttribute(demo::kAttachment));
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file->FileName(), act.attachmentName.c_str());
        EXPECT_TRUE(IsPdfFileName(file->FileName()));
        std::string bytes(file->Bytes().Size(), '\0');
        file->Bytes().Seek(0);
        file->Bytes().Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
        EXPECT_EQ(bytes, act.attachment);

        // The act's form shows the file by its title, anchored to the field.
        RegisterFormCache();
        FormDocValue* value = new FormDocHolder(doc.get(), false);
        Form form(value, nullptr, nullptr);
        value->Release();
        form.Generate(0, nullptr, nullptr);
        const FormInfo* item = nullptr;
        for (uint32_t i = 0; i < form.ItemCount(); ++i)
            if (std::string(form.Item(i).caption) == lc::ToCp1251("Приложение")) item = &form.Item(i);
        ASSERT_NE(item, nullptr);
        auto* shown = dynamic_cast<DocTextField*>(doc->FindField(kTextFieldType, item->attribute));
        ASSERT_NE(shown, nullptr);
        auto* line = dynamic_cast<DocObjText*>(shown->ObjectAt(0));
        ASSERT_NE(line, nullptr);
        const std::vector<uint8_t> b = line->Bytes();
        const std::string run = '\0' + lc::ToCp1251("Форма заявления") + '\1';
        EXPECT_EQ(std::string(b.begin(), b.end()).substr(0, run.size()), run);
        ASSERT_EQ(line->Markers().Count(), 1u);
        EXPECT_EQ(uint16_t(line->Markers()[0].kind), kFormAnchorRun);
        EXPECT_EQ(uint32_t(line->Markers()[0].value), FieldAnchorValue(*doc, file));
    }
    // An act without an attached file leaves that pane empty, so hidden.
    for (uint32_t flags : {0u, uint32_t(kFormIncludeHidden)}) {
        Doc doc(database.get());
        doc.Read(made.startDocument);
        ASSERT_EQ(doc.FieldOfAttribute(demo::kAttachment), nullptr);
        FormDocValue* value = new FormDocHolder(&doc, false);
        Form form(value, nullptr, nullptr);
        value->Release();
        form.Generate(flags, nullptr, nullptr);
        bool found = false;
        for (uint32_t i = 0; i < form.ItemCount(); ++i)
            if (std::string(form.Item(i).caption) == lc::ToCp1251("Приложение")) {
                found = true;
                EXPECT_EQ(form.IsItemEmpty(i), 1) << flags;
            }
        EXPECT_TRUE(found);
    }
}

// The database as the program opens it on the demo folder: the help
// volume, found in the program's own folder, in front of the demo volume.
struct ProgramDataBase {
    explicit ProgramDataBase(const TestFolder& folder) {
        database.AddVolume(folder.SystemPath(std::string("db/") + demo::kVolumeName).c_str(), kAppend, kNextNumber,
                           OpenAccess::kReadOnly, 0);
        JoinHelpVolume(database, folder.HostPath("db"));
        SetAppDataBase(&database);
    }
    ~ProgramDataBase() { SetAppDataBase(nullptr); }
    myDataBase database;
};

// The help topics and their names (Windows-1251).
const std::map<unsigned, std::string>& HelpTopics() {
    static const std::map<unsigned, std::string> topics = [] {
        std::map<unsigned, std::string> named;
        for (auto [topic, name] : std::initializer_list<std::pair<unsigned, const char*>>{
                 {1, "Содержание справки"},
                 {60, "Рабочая область"},
                 {62, "Главное окно"},
                 {600, "Окно документа"},
                 {2105, "Печать"},
                 {2210, "Поиск документов"},
                 {2601, "Чтение документа"},
                 {2613, "Папки пользователя"},
                 {20000, "Окно справки"}})
            named[topic] = lc::ToCp1251(name);
        return named;
    }();
    return topics;
}

// Each help topic the program asks for by number is there once, in the
// bound language, named and with text, numbered apart from the acts; an
// act's form shows its status and keywords in the information line.
TEST_F(DemoDatabase, HelpTopicsAndTheActsInformationLine) {
    ProgramDataBase joined(*folder);
    for (const auto& [topic, name] : HelpTopics()) {
        SCOPED_TRACE(topic);
        Template card(demo::kHelpArea);
        for (auto [field, value] : {std::pair<uint16_t, std::string>{demo::kHelpTopic, std::to_string(topic)},
                                    {demo::kHelpLanguage, std::to_string(GetLanguageId())}}) {
            auto condition = std::make_unique<StringCondition>();
            condition->SetFieldNumber(field);
            condition->AddPattern(value.c_str());
            card.AddField(condition.get());
            condition.release();
        }
        DocArray found;
        card.SearchByTemplate(found, &joined.database, nullptr, nullptr, nullptr);
        ASSERT_EQ(found.Count(), 1);
        EXPECT_GT(found.GetAt(0), demo::kHelpNumberBase);
        Doc doc(&joined.database);
        doc.Read(found.GetAt(0));
        EXPECT_EQ(StringOf(doc, demo::kHelpName), name);
        auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(demo::kHelpText));
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->Count(), 2u);
    }
    DocArray own;
    database->AllDocuments(own);
    ASSERT_GT(own.Count(), 0);
    EXPECT_LT(own.GetAt(uint32_t(own.Count() - 1)), demo::kHelpNumberBase);

    RegisterFormCache();
    auto infoOf = [&](uint32_t number) {
        Doc doc(database.get());
        doc.Read(number);
        FormDocValue* value = new FormDocHolder(&doc, false);
        Form form(value, nullptr, nullptr);
        value->Release();
        VirtualText* info = form.GetTemplateText();
        std::string text;
        if (info) {
            text.resize(info->Size());
            info->Seek(0);
            info->Read(text.data(), uint32_t(text.size()), MustFill::Yes);
        }
        return text;
    };
    auto expected = [](const demo::DemoAct& act) {
        return lc::ToCp1251("Статус: " + act.status + "." +
                            (act.keywords.empty() ? "" : " Ключевые слова: " + act.keywords + "."));
    };
    EXPECT_EQ(infoOf(made.startDocument), expected(demo::StartAct(*acts)));
    const demo::DemoAct& code = (*acts)[demo::StartExamples(*acts)[0].act];
    ASSERT_FALSE(code.keywords.empty());
    EXPECT_EQ(infoOf(DocumentOf(code)), expected(code));
}

// The document links of a topic's text.
std::set<uint32_t> LinksOf(Doc& doc) {
    std::set<uint32_t> targets;
    auto* text = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(demo::kHelpText));
    for (uint32_t i = 0; text && i < text->Count(); ++i)
        if (auto* p = dynamic_cast<DocObjText*>(text->ObjectAt(i)))
            for (uint32_t k = 0; k < p->Markers().Count(); ++k) {
                const DocMarker& marker = p->Markers()[k];
                const uint32_t target = marker.value;  // packed: copied out
                if ((marker.kind & 0xFF) == kMarkLink) targets.insert(target);
            }
    return targets;
}

// Help > Contents and Help > Search on the demo: the contents topic links to
// every other topic, each of them links back to it and only to topics; a
// question in the user's words ranks the topic it is about first.
TEST_F(DemoDatabase, HelpContentsLinksTheTopicsAndTheHelpSearchFindsThem) {
    RegisterSearchEngine();
    RegisterScreenFieldTypes();
    RegisterScrObjList();
    ProgramDataBase joined(*folder);
    std::map<uint32_t, unsigned> topicOf;
    for (const auto& [topic, name] : HelpTopics()) topicOf[FindHelpTopic(topic)] = topic;
    ASSERT_EQ(topicOf.size(), HelpTopics().size());
    ASSERT_EQ(topicOf.count(0), 0u);
    for (const auto& [number, topic] : topicOf) {
        SCOPED_TRACE(topic);
        Doc doc(&joined.database);
        doc.Read(number);
        const std::set<uint32_t> links = LinksOf(doc);
        for (uint32_t target : links) EXPECT_EQ(topicOf.count(target), 1u) << target;
        if (topic == 1) {
            EXPECT_EQ(links.size(), topicOf.size() - 1);
            EXPECT_EQ(links.count(number), 0u);
        } else {
            EXPECT_EQ(links.count(FindHelpTopic(1)), 1u);
        }
    }

    const std::pair<const char*, unsigned> questions[] = {
        {"как создать папку пользователя", 2613},
        {"напечатать документ на принтере", 2105},
        {"пустые поля карточки поиска", 2210},
        {"информационная строка над текстом", 600},
    };
    for (auto [question, topic] : questions) {
        SCOPED_TRACE(question);
        std::unique_ptr<ScreenDoc> result(MakeHelpSearchResult(lc::ToCp1251(question).c_str(), nullptr));
        ASSERT_NE(result, nullptr);
        auto* body = dynamic_cast<SDocTextField*>(result->GetTextField(kHelpTextField, 0));
        ASSERT_NE(body, nullptr);
        auto* list = body->Count() ? dynamic_cast<ScrObjList*>(body->ObjectAt(0)) : nullptr;
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->Weights(), nullptr);
        const TermWeights& weights = *list->Weights();
        uint32_t best = 0, weight = 0;
        for (uint32_t i = 0; i < weights.Count(); ++i)
            if (weights[i].weight > weight) {
                weight = weights[i].weight;
                best = weights[i].document;
            }
        EXPECT_EQ(topicOf[best], topic);
    }
}

}  // namespace
