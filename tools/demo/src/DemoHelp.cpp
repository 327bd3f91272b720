#include "DemoHelp.h"

#include <memory>
#include <string>

#include "core/LangDll.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "demo/DemoDatabase.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/FormHash.h"
#include "linkcorpus/LinkCorpus.h"

namespace demo {

namespace lc = link_corpus;

namespace help_parts {

struct HelpPage {
    unsigned number;
    const char* name;                  // UTF-8
    std::vector<const char*> paragraphs;  // UTF-8
};

// Contents, the workspace, the main window, the document window and the
// help viewer itself (a dialog without template: 20000).
const std::vector<HelpPage>& Topics() {
    static const std::vector<HelpPage> topics = {
        {1,
         "Содержание справки",
         {"Содержание справки",
          "Справка описывает работу с демонстрационной базой правовых актов.",
          "Главное окно программы - меню, панели инструментов и рабочая область с окнами документов.",
          "Окно документа - текст акта, его реквизиты и информационная строка над текстом.",
          "Окно справки - просмотр разделов справки, история просмотренных разделов и поиск по справке.",
          "Нажмите F1 над любой частью окна, чтобы открыть раздел справки о ней."}},
        {60,
         "Рабочая область",
         {"Рабочая область",
          "В рабочей области главного окна открываются окна документов. Команды меню \"Окно\" "
          "располагают их каскадом или рядом."}},
        {62,
         "Главное окно",
         {"Главное окно",
          "Главное окно содержит меню, панели инструментов, рабочую область с окнами документов и строку "
          "состояния.",
          "Поиск документов начинается с карточки поиска (команда \"Поиск\") или с поиска по смыслу, "
          "когда запрос пишется своими словами.",
          "Найденные документы показываются списком; двойной щелчок открывает документ в окне."}},
        {600,
         "Окно документа",
         {"Окно документа",
          "Окно документа показывает текст правового акта. Над текстом стоит информационная строка: статус "
          "акта и ключевые слова. Когда строка не помещается, задержите над ней указатель мыши - появится "
          "весь текст.",
          "Ссылки на другие акты выделены цветом; щелчок по ссылке открывает акт в этом же окне, клавиша "
          "Backspace возвращает назад.",
          "Документ можно напечатать (команда \"Печать\") или посмотреть перед печатью (\"Предварительный "
          "просмотр\")."}},
        {20000,
         "Окно справки",
         {"Окно справки",
          "Окно справки показывает разделы справки. Кнопка \"Назад\" возвращает к разделу, просмотренному "
          "раньше; её список открывает всю историю.",
          "Кнопка \"Поиск\" ищет разделы по словам вопроса; найденные слова выделяются в тексте раздела.",
          "Кнопка \"Печать\" печатает открытый раздел."}},
    };
    return topics;
}

void AddText(Doc& doc, uint16_t number, const std::vector<std::string>& paragraphs) {
    auto field = std::make_unique<DocTextField>(number);
    for (const std::string& text : paragraphs) {
        auto* paragraph = new DocObjText(field.get(), int32_t(field->Count()));
        field->InsertObject(paragraph, -1);
        if (!text.empty()) paragraph->Text().Write(text.data(), uint32_t(text.size()));
    }
    doc.AddField(field.get());
    field.release();
}

uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

}  // namespace help_parts

using namespace help_parts;

void AddHelpAndFormAreas(DefAreas& structure) {
    auto* help = new DefFields;
    help->AddAttribute(kHelpName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    help->AddAttribute(kHelpText, new DefNumField("text", kTextFieldType, 0));
    help->AddAttribute(kHelpTopic, new DefNumField("topic", kStringFieldType, DefNumField::kIndexed));
    help->AddAttribute(kHelpLanguage, new DefNumField("language", kStringFieldType, 0));
    structure.AddArea(kHelpArea, help);
    // The attributes of the user volume's forms, which the program merges
    // with these.
    auto* forms = new DefFields;
    forms->AddAttribute(kFormName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    forms->AddAttribute(kFormAreas, new DefNumField("area", kLinkFieldType, DefNumField::kIndexed));
    for (uint16_t text : {kFormScreen, kFormListLine, kFormInfo, kFormScript})
        forms->AddAttribute(text, new DefNumField("template", kTextFieldType, 0));
    structure.AddArea(kFormArea, forms);
}

uint32_t SaveHelpTopics(DataBase& database) {
    const std::string language = std::to_string(GetLanguageId());
    uint32_t saved = 0;
    for (const HelpPage& topic : Topics()) {
        Doc doc(&database);
        doc.SetArea(kHelpArea);
        doc.SetStringField(kHelpName, lc::ToCp1251(topic.name).c_str());
        doc.SetStringField(kHelpTopic, std::to_string(topic.number).c_str());
        doc.SetStringField(kHelpLanguage, language.c_str());
        std::vector<std::string> paragraphs;
        for (const char* p : topic.paragraphs) paragraphs.push_back(lc::ToCp1251(p));
        AddText(doc, kHelpText, paragraphs);
        help_parts::Save(doc);
        ++saved;
    }
    return saved;
}

uint32_t SaveActForm(DataBase& database) {
    Doc form(&database);
    // The screen and list line of the acts' default form, with an
    // information line; stored as an ordinary document of the volume.
    BuildDefaultForm(form, lc::kActs, nullptr);
    form.SetNumber(0);
    form.SetStringField(kFormName, lc::ToCp1251("Правовой акт").c_str());
    AddText(form, kFormInfo, {lc::ToCp1251(kActInfoTemplate)});
    return help_parts::Save(form);
}

}  // namespace demo
