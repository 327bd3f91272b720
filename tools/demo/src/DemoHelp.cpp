// The demo's help volume (area 1100, Russian topics that link to each other) and the acts' form (area 1002).
#include "DemoHelp.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "autolink/AutoLinker.h"
#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "demo/DemoDatabase.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/FormHash.h"
#include "docmodel/TextLine.h"
#include "linkcorpus/LinkCorpus.h"

namespace demo {

namespace lc = link_corpus;

namespace help_parts {

// A link from the first place the words stand (after the heading) to a topic.
struct HelpLink {
    // Matched byte for byte and with case, so the words must be spelled exactly as the paragraph
    // has them. In the contents page "Рабочая область" skips the lower-case "рабочая область" of
    // the main window's line and lands on the next line, which starts with it.
    const char* words;  // UTF-8
    // Must be the number of a page in Topics(), since LinkTopic looks it up among the saved topics
    // and the lookup throws for any other number.
    unsigned topic;
};

// One topic as written here. Its paragraphs leave out the heading, which SaveTopic puts in front,
// so paragraphs[0] becomes object 1 of the stored text field.
struct HelpPage {
    unsigned number;
    const char* name;                     // UTF-8, also the heading
    std::vector<const char*> paragraphs;  // UTF-8
    std::vector<HelpLink> links;
};

// Topic numbers: 1 the contents, 60 the workspace, 62 the main window, 600
// the document window, 20000 the help viewer itself (a dialog without
// template); the others are the numbers of the commands they tell about,
// as help mode asks for a command's topic: 2210 a new search, 2601 following
// a reference, 2613 the user's folders, 2105 printing.
enum : unsigned {
    // These numbers are stored as decimal text in kHelpTopic and are also the keys by which
    // SaveHelpTopics finds a saved topic, so two pages must not share one.
    kContents = 1,
    kWorkspace = 60,
    kMainWindow = 62,
    kDocWindow = 600,
    kHelpViewer = 20000,
    kSearching = 2210,
    kReading = 2601,
    kFolders = 2613,
    kPrinting = 2105,
};

// The pages are built on the first call and then shared by reference, so both passes of
// SaveHelpTopics walk the same list in the same order. A new page needs its own number, and each
// of its links needs words that stand unbroken within a single paragraph.
const std::vector<HelpPage>& Topics() {
    static const std::vector<HelpPage> topics = {
        {kContents,
         "Содержание справки",
         {"Справка описывает работу с демонстрационной базой правовых актов. Выберите раздел:",
          "Главное окно - меню, панели инструментов и рабочая область с окнами документов.",
          "Рабочая область - как располагать окна документов.",
          "Поиск документов - карточка поиска и поиск по смыслу.",
          "Чтение документа - ссылки, возврат назад и найденные слова в тексте.",
          "Окно документа - текст акта и информационная строка над ним.",
          "Папки пользователя - свои подборки документов.",
          "Печать - печать документа и предварительный просмотр.",
          "Окно справки - история просмотренных разделов и поиск по справке.",
          "Нажмите F1 над любой частью окна, чтобы открыть раздел справки о ней."},
         {{"Главное окно", kMainWindow},
          {"Рабочая область", kWorkspace},
          {"Поиск документов", kSearching},
          {"Чтение документа", kReading},
          {"Окно документа", kDocWindow},
          {"Папки пользователя", kFolders},
          {"Печать", kPrinting},
          {"Окно справки", kHelpViewer}}},
        {kWorkspace,
         "Рабочая область",
         {"В рабочей области главного окна открываются окна документов. Команды \"Cascade\" и \"Tile\" меню "
          "\"Window\" располагают их каскадом или рядом, \"Windows List...\" показывает список открытых окон. "
          "Ctrl+Tab переходит к следующему окну документа, Ctrl+Shift+Tab - к предыдущему.",
          "См. также: Главное окно, Окно документа, Содержание справки."},
         {{"Главное окно", kMainWindow}, {"Окно документа", kDocWindow}, {"Содержание справки", kContents}}},
        {kMainWindow,
         "Главное окно",
         {"Главное окно содержит меню, панели инструментов, рабочую область с окнами документов и строку "
          "состояния.",
          "Поиск документов начинается с карточки поиска (команда \"New search\" меню \"Search\") или с поиска "
          "по смыслу, когда запрос пишется своими словами.",
          "Найденные документы показываются списком; двойной щелчок открывает документ в окне.",
          "См. также: Рабочая область, Чтение документа, Печать, Содержание справки."},
         {{"Поиск документов", kSearching},
          {"Рабочая область", kWorkspace},
          {"Чтение документа", kReading},
          {"Печать", kPrinting},
          {"Содержание справки", kContents}}},
        {kSearching,
         "Поиск документов",
         {"Команда \"New search\" меню \"Search\" открывает карточку поиска. Заполните в ней известные "
          "реквизиты акта: вид, принявший орган, номер, дату принятия, слова названия или текста, и начните "
          "поиск. Пустые поля карточки в поиске не участвуют.",
          "Команда \"Natural language search\" ищет акты по вопросу, написанному своими словами, например: "
          "\"порядок регистрации юридических лиц\". Чем больше слов вопроса встречается в акте, тем выше он в "
          "списке.",
          "Найденные документы показываются списком. Двойной щелчок или клавиша Enter открывает документ; "
          "слова запроса выделяются в его тексте.",
          "См. также: Чтение документа, Папки пользователя, Содержание справки."},
         {{"Чтение документа", kReading}, {"Папки пользователя", kFolders}, {"Содержание справки", kContents}}},
        {kReading,
         "Чтение документа",
         {"Текст акта листается полосой прокрутки, колесом мыши и клавишами PageUp и PageDown.",
          "Ссылки на другие акты выделены цветом. Щелчок по ссылке открывает акт, на который она указывает; "
          "команда \"Go back\" возвращает к прежнему документу, а \"Window history...\" открывает список "
          "просмотренных документов.",
          "Когда документ найден поиском, слова запроса выделены в тексте; команда \"Search results\" переходит "
          "к следующему найденному месту.",
          "См. также: Окно документа, Поиск документов, Печать, Содержание справки."},
         {{"Окно документа", kDocWindow},
          {"Поиск документов", kSearching},
          {"Печать", kPrinting},
          {"Содержание справки", kContents}}},
        {kDocWindow,
         "Окно документа",
         {"Окно документа показывает текст правового акта. Над текстом стоит информационная строка: статус "
          "акта и ключевые слова. Когда строка не помещается, задержите над ней указатель мыши - появится "
          "весь текст.",
          "Ссылки на другие акты выделены цветом; щелчок по ссылке открывает акт в этом же окне, клавиша "
          "Backspace или Alt+Стрелка влево возвращает назад.",
          "Команда \"Связать ссылками текущий документ\" меню \"Tools\" находит в тексте открытого акта ссылки "
          "на другие акты и превращает их в гиперссылки.",
          "Документ печатается командой \"Print...\" меню \"File\"; перед печатью его страницы можно "
          "посмотреть.",
          "См. также: Чтение документа, Печать, Содержание справки."},
         {{"Чтение документа", kReading}, {"Печать", kPrinting}, {"Содержание справки", kContents}}},
        {kFolders,
         "Папки пользователя",
         {"В папках пользователя собираются свои подборки документов: акты по одной теме, по одному делу или "
          "на проверку. Папки хранятся в томе пользователя и видны только ему.",
          "Команда \"Custom Folders\" меню \"Folders\" открывает папки, \"Create a new folder\" создаёт новую папку, \"Put in "
          "folder\" помещает открытый документ в выбранную папку.",
          "Документ из папки открывается двойным щелчком, как из списка найденных документов.",
          "См. также: Поиск документов, Чтение документа, Содержание справки."},
         {{"Поиск документов", kSearching}, {"Чтение документа", kReading}, {"Содержание справки", kContents}}},
        {kPrinting,
         "Печать",
         {"Команда \"Print...\" меню \"File\" печатает открытый документ: выберите принтер, число копий и "
          "страницы. Кнопка просмотра показывает страницы документа перед печатью.",
          "Команда \"Printer setup\" выбирает и настраивает принтер.",
          "Открытый раздел справки печатается кнопкой печати окна справки.",
          "См. также: Окно документа, Окно справки, Содержание справки."},
         {{"Окно документа", kDocWindow}, {"Окно справки", kHelpViewer}, {"Содержание справки", kContents}}},
        {kHelpViewer,
         "Окно справки",
         {"Окно справки показывает разделы справки. Кнопка \"Go back\" возвращает к разделу, просмотренному "
          "раньше; её список открывает всю историю.",
          "Кнопка \"Search\" ищет разделы по словам вопроса; найденные слова выделяются в тексте раздела, "
          "а кнопка \"Search results\" переходит от одного к другому.",
          "Кнопка \"Print...\" печатает открытый раздел.",
          "Команда \"Contents\" меню \"Help\" открывает содержание справки, \"Search\" - поиск по справке.",
          "См. также: Печать, Содержание справки."},
         {{"Печать", kPrinting}, {"содержание справки", kContents}}},
    };
    return topics;
}

// Builds a text field with one paragraph object per string and adds it to the document. The
// strings must already be Windows-1251, as they are written byte for byte.
void AddText(Doc& doc, uint16_t number, const std::vector<std::string>& paragraphs) {
    // The unique_ptr holds the field while the paragraphs are built, so an exception there does
    // not leak it. Once AddField has handed it to the document, release() keeps this function from
    // deleting it too.
    auto field = std::make_unique<DocTextField>(number);
    for (const std::string& text : paragraphs) {
        // Count() is read before the insertion, so the paragraphs are numbered 0, 1, 2 in the
        // order of the strings.
        auto* paragraph = new DocObjText(field.get(), int32_t(field->Count()));
        field->InsertObject(paragraph, -1);
        // An empty string still gets its paragraph and so keeps its place in the numbering; only
        // the write is skipped.
        if (!text.empty()) paragraph->Text().Write(text.data(), uint32_t(text.size()));
    }
    doc.AddField(field.get());
    field.release();
}

// Stores a new document or one that was read and changed; Store must stand between BeginSave and
// EndSave. The number is read after the save, and SaveHelpTopics keeps it as the target for links.
uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

// The heading, then the page's paragraphs (Windows-1251).
uint32_t SaveTopic(DataBase& database, const HelpPage& topic, const std::string& language) {
    // The topic is stored without links here, because the documents they lead to may not have
    // numbers yet; LinkTopic adds them later.
    Doc doc(&database);
    doc.SetArea(kHelpArea);
    doc.SetStringField(kHelpName, lc::ToCp1251(topic.name).c_str());
    doc.SetStringField(kHelpTopic, std::to_string(topic.number).c_str());
    doc.SetStringField(kHelpLanguage, language.c_str());
    // The heading becomes paragraph 0, which is why LinkTopic starts its search at 1.
    std::vector<std::string> paragraphs{lc::ToCp1251(topic.name)};
    for (const char* p : topic.paragraphs) paragraphs.push_back(lc::ToCp1251(p));
    AddText(doc, kHelpText, paragraphs);
    // The unchecked cast relies on AddText having just added a DocTextField under this attribute,
    // and object 0 exists because the heading is always in the list. The style has to be set
    // before Save to be stored with the text.
    auto* text = static_cast<DocTextField*>(doc.FieldOfAttribute(kHelpText));
    static_cast<DocObjText*>(text->ObjectAt(0))->SetStyle(kTitleStyle | TextLine::kCentre);
    return Save(doc);
}

// Places the page's links; a link's words must stand in its text.
void LinkTopic(DataBase& database, uint32_t number, const HelpPage& topic,
               const std::map<unsigned, uint32_t>& saved) {
    Doc doc(&database);
    // Works on the stored document, read afresh under the number that SaveTopic returned for this
    // page.
    doc.Read(number);
    auto* field = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(kHelpText));
    if (!field) return;
    struct Place {
        uint32_t paragraph, start, end, target;
    };
    // All places are found before any link is inserted, so every offset is measured in the text as
    // it was without link markers.
    std::vector<Place> places;
    for (const HelpLink& link : topic.links) {
        const std::string words = lc::ToCp1251(link.words);
        // Object 0 is the heading; starting after it keeps a link from landing there.
        for (uint32_t i = 1; i < field->Count(); ++i) {
            auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
            if (!paragraph) continue;
            const std::vector<uint8_t> bytes = paragraph->Bytes();
            // Windows-1251 has one byte per character, so this byte offset is also the character
            // position.
            const size_t at = std::string(bytes.begin(), bytes.end()).find(words);
            if (at == std::string::npos) continue;
            // The end is one past the last byte of the words: 12-byte words found at 11 give 11 to
            // 23. The target is the document number of the linked topic, not its topic number.
            places.push_back({i, uint32_t(at), uint32_t(at + words.size()), saved.at(link.topic)});
            // Each link is placed once, in the first paragraph that has its words. Words found in
            // no paragraph add no place, and the page is saved without that link.
            break;
        }
    }
    // The later place first, so that the marker bytes added keep the
    // earlier offsets.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        // In the last paragraph of the workspace topic the three links start at 11, 25 and 41.
        // They are inserted at 41, then 25, then 11, so the bytes added for one never shift a
        // start still to be used. The order of the paragraphs does not matter, as offsets count
        // within each paragraph.
        return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.start > b.start;
    });
    // The static cast holds because only objects that passed the dynamic_cast above were recorded,
    // and inserting runs does not change the paragraph indexes.
    for (const Place& p : places)
        static_cast<DocObjText*>(field->ObjectAt(p.paragraph))->InsertRun(kEngineDocLink, p.target, p.start, p.end);
    // The runs went straight into the paragraph objects, past the document's own setters, so the
    // field and the document are marked as changed before the save.
    field->SetModified(1);
    doc.SetModified(1);
    Save(doc);
}

}  // namespace help_parts

using namespace help_parts;

// Declares the attributes that SaveTopic fills, so the types here must agree with its calls:
// string fields for name, topic and language, a text field for the body. The definitions are
// created with new and handed to the structure, not deleted here.
void AddHelpArea(DefAreas& structure) {
    auto* help = new DefFields;
    help->AddAttribute(kHelpName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    help->AddAttribute(kHelpText, new DefNumField("text", kTextFieldType, 0));
    help->AddAttribute(kHelpTopic, new DefNumField("topic", kStringFieldType, DefNumField::kIndexed));
    help->AddAttribute(kHelpLanguage, new DefNumField("language", kStringFieldType, 0));
    structure.AddArea(kHelpArea, help);
}

void AddFormArea(DefAreas& structure) {
    // The attributes of the user volume's forms, which the program merges
    // with these.
    auto* forms = new DefFields;
    forms->AddAttribute(kFormName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    forms->AddAttribute(kFormAreas, new DefNumField("area", kLinkFieldType, DefNumField::kIndexed));
    // The four templates share one name and type and are told apart only by their attribute
    // numbers.
    for (uint16_t text : {kFormScreen, kFormListLine, kFormInfo, kFormScript})
        forms->AddAttribute(text, new DefNumField("template", kTextFieldType, 0));
    structure.AddArea(kFormArea, forms);
}

// Two passes are needed because topics link to each other in circles: the contents page leads to
// the workspace topic and that one back to the contents. The first pass gives every topic a
// document number, the second can then resolve any link whatever the order of the pages.
uint32_t SaveHelpTopics(DataBase& database) {
    const std::string language = std::to_string(GetLanguageId());
    std::map<unsigned, uint32_t> saved;
    for (const HelpPage& topic : Topics()) saved[topic.number] = SaveTopic(database, topic, language);
    for (const HelpPage& topic : Topics()) LinkTopic(database, saved.at(topic.number), topic, saved);
    // Counts distinct topic numbers, which equals the number of pages as long as no number is used
    // twice.
    return uint32_t(saved.size());
}

// Stores the acts' form and returns its document number. If the built form has no screen text
// field, the attachment paragraph is left out and the rest is saved as usual.
uint32_t SaveActForm(DataBase& database) {
    Doc form(&database);
    // The screen and list line of the acts' default form, with an
    // information line; stored as an ordinary document of the volume.
    BuildDefaultForm(form, lc::kActs, nullptr);
    // Below the text, an act's attached file by its title, which opens it.
    if (auto* screen = dynamic_cast<DocTextField*>(form.FindField(kTextFieldType, kFormScreen))) {
        // Goes after the paragraphs that BuildDefaultForm made, so the attachment shows below the
        // act's text.
        auto* paragraph = new DocObjText(screen, int32_t(screen->Count()));
        screen->InsertObject(paragraph, -1);
        // A conditional part, so that an act without one has an empty pane,
        // which stays hidden. The closing empty reference takes up the
        // blank a stored paragraph gains after its last character.
        const std::string item = lc::ToCp1251("\\autotext Приложение\n<%") + std::to_string(kAttachment) + ">%";
        // Both lines of the item are written into this one paragraph, with the line break as part
        // of its text. The attribute number is spliced in from kAttachment, so the template
        // follows that constant.
        paragraph->Text().Write(item.data(), uint32_t(item.size()));
    }
    // Drops any number the form holds after BuildDefaultForm, so that Save stores it as a new
    // document.
    form.SetNumber(0);
    form.SetStringField(kFormName, lc::ToCp1251("Правовой акт").c_str());
    AddText(form, kFormInfo, {lc::ToCp1251(kActInfoTemplate)});
    return help_parts::Save(form);
}

}  // namespace demo
