// MakeDemoDatabase: the demo volume of generated acts, formatted and linked, with the word index built and a menu
// document naming the start document.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "autolink/AutoLinker.h"
#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/app/Update.h"
#include "database/btree/BTreeLocks.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/VolumeFormat.h"
#include "database/wordindex/WordsPositions.h"
#include "demo/DemoDatabase.h"
#include "DemoHelp.h"
#include "DemoMenus.h"
#include "DemoObjects.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"
#include "docmodel/FormHash.h"
#include "docmodel/TextLine.h"
#include "linkcorpus/LinkCorpus.h"
#include "platform/paths.h"
#include "search/SearchEngine.h"

namespace demo {

namespace lc = link_corpus;

namespace {

// The recognition methods that link acts: legal acts, fixed phrases, dates
// with numbers, references inside the act.
constexpr int32_t kLinkMethods[] = {1, 4, 3, 10};
constexpr uint8_t kBold = 1, kItalic = 2;

// The names a user reads in the search card and its "Look in" line.
struct Naming {
    uint16_t area;
    uint16_t attribute;  // 0: the area itself
    const char* name;    // UTF-8
};
constexpr Naming kNames[] = {
    {lc::kActs, 0, "Правовые акты"},
    {lc::kActs, lc::kTitle, "Название"},
    {lc::kActs, lc::kText, "Текст"},
    {lc::kActs, lc::kTypeLink, "Вид акта"},
    {lc::kActs, lc::kBodyLink, "Принявший орган"},
    {lc::kActs, lc::kNumber, "Номер"},
    {lc::kActs, lc::kDate, "Дата принятия"},
    {lc::kActs, lc::kNote, "Примечание"},
    {lc::kActs, lc::kCited, "Ссылается на"},
    {lc::kActs, kStatus, "Статус"},
    {lc::kActs, kKeywords, "Ключевые слова"},
    {lc::kActs, kAttachment, "Приложение"},
    {lc::kTypes, 0, "Виды актов"},
    {lc::kTypes, lc::kTitle, "Название"},
    {lc::kBodies, 0, "Органы"},
    {lc::kBodies, lc::kTitle, "Название"},
    {kMenuArea, 0, "Меню"},
    {kMenuArea, kMenuName, "Название"},
    {kMenuArea, kMenuTarget, "Документ"},
    {kMenuArea, kMenuPriority, "Порядок"},
    {kHelpArea, 0, "Справка"},
    {kHelpArea, kHelpName, "Название"},
    {kHelpArea, kHelpText, "Текст"},
    {kHelpArea, kHelpTopic, "Раздел"},
    {kHelpArea, kHelpLanguage, "Язык"},
    // As the user volume names them.
    {kFormArea, 0, "Формы"},
    {kFormArea, kFormName, "Название"},
    {kFormArea, kFormAreas, "Область"},
    {kFormArea, kFormScreen, "Структура"},
    {kFormArea, kFormListLine, "Аннотация"},
    {kFormArea, kFormInfo, "Информационная строка"},
    {kFormArea, kFormScript, "Скрипт"},
};

// Names the areas and attributes of kNames that structure has.
void Name(DefAreas& structure) {
    for (const Naming& n : kNames) {
        DefFields* area = structure.FindByNumber(n.area);
        DefNumField* attribute = area && n.attribute ? area->FindByNumber(n.attribute) : nullptr;
        const std::string name = lc::ToCp1251(n.name);
        if (area && !n.attribute)
            area->SetName(name.c_str());
        else if (attribute)
            attribute->SetName(name.c_str());
    }
}

DefAreas* Structure() {
    DefAreas* structure = lc::Structure();
    DefFields* acts = structure->FindByNumber(lc::kActs);
    acts->AddAttribute(kStatus, new DefNumField("status", kStringFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kKeywords, new DefNumField("keywords", kStringFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kAttachment, new DefNumField("attachment", kBinFieldType, 0));
    auto* menu = new DefFields;
    menu->AddAttribute(kMenuName, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
    menu->AddAttribute(kMenuTarget, new DefNumField("target", kLinkFieldType, 0));
    // The target names no area, as in the user volume's area 1003: the
    // program merges the two structures and refuses differing attributes.
    menu->AddAttribute(kMenuPriority, new DefNumField("start", kStringFieldType, 0));
    structure->AddArea(kMenuArea, menu);
    AddHelpArea(*structure);
    AddFormArea(*structure);
    Name(*structure);
    return structure;
}

void CreateVolume(const std::string& systemPath) {
    const IndexedAttribute indexed[] = {
        {lc::kActs, lc::kTitle},  {lc::kActs, lc::kTypeLink}, {lc::kActs, lc::kBodyLink}, {lc::kActs, lc::kNumber},
        {lc::kActs, lc::kDate},   {lc::kActs, kStatus},       {lc::kActs, kKeywords},     {lc::kTypes, lc::kTitle},
        {lc::kBodies, lc::kTitle}, {kMenuArea, kMenuName}, {kHelpArea, kHelpName}, {kHelpArea, kHelpTopic},
        {kFormArea, kFormName},   {kFormArea, kFormAreas}};
    lc::CreateVolume(systemPath, Structure(), indexed, uint32_t(std::size(indexed)));
}

// The help volume: area 1100 alone.
void CreateHelpVolume(const std::string& systemPath) {
    auto* structure = new DefAreas;
    AddHelpArea(*structure);
    Name(*structure);
    const IndexedAttribute indexed[] = {{kHelpArea, kHelpName}, {kHelpArea, kHelpTopic}};
    lc::CreateVolume(systemPath, structure, indexed, uint32_t(std::size(indexed)));
}

// Saves documents holding the trees' write locks over a run of them, so
// that each changed page is packed and written once per run rather than
// once per document.
class Batch {
public:
    ~Batch() { locks.UnlockAll(); }

    uint32_t Save(Doc& doc) {
        doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
        doc.Store(&locks);
        doc.EndSave();
        if (++held == kRun) Flush();
        return doc.Number();
    }
    void Flush() {
        locks.UnlockAll();
        held = 0;
    }

private:
    static constexpr uint32_t kRun = 500;
    Locks locks;
    uint32_t held = 0;
};

uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

class Saver {
public:
    Saver(DataBase& database_, Batch& batch_) : database(database_), batch(batch_) {}

    // The kinds and bodies, saved in alphabetical order before the acts: the
    // search card's panels list them in the order of their numbers.
    void SaveNames(const DemoAct& start, const std::vector<DemoAct>& acts) {
        std::set<std::string> kindSet, bodySet;
        auto add = [&](const DemoAct& act) {
            kindSet.insert(act.kind);
            if (!act.body.empty()) bodySet.insert(act.body);
        };
        add(start);
        for (const DemoAct& act : acts) add(act);
        std::vector<std::string> kinds, named;
        for (const std::string& kind : kindSet) kinds.push_back(UpperKind(kind));
        for (const std::string& body : bodySet) named.push_back(lc::ToCp1251(body));
        for (auto* list : {&kinds, &named}) std::sort(list->begin(), list->end(), Alphabetical);
        for (const std::string& kind : kinds) Named(types, lc::kTypes, kind);
        for (const std::string& body : named) Named(bodies, lc::kBodies, body);
    }

    uint32_t SaveAct(const DemoAct& act) {
        lc::Act stored;
        stored.title = lc::ToCp1251(act.name);
        stored.type = Named(types, lc::kTypes, UpperKind(act.kind));
        if (!act.body.empty()) stored.body = Named(bodies, lc::kBodies, lc::ToCp1251(act.body));
        stored.number = lc::ToCp1251(act.number);
        if (act.year) stored.date = MakePackedDate(act.year, act.month, act.day);
        for (const std::string& p : act.paragraphs) stored.paragraphs.push_back(lc::ToCp1251(p));
        Doc doc(&database);
        lc::FillAct(doc, stored);
        doc.SetStringField(kStatus, lc::ToCp1251(act.status).c_str());
        doc.SetStringField(kKeywords, lc::ToCp1251(act.keywords).c_str());
        AddObjects(doc, act);
        return batch.Save(doc);
    }

private:
    // The table, scheme and attached file, the later place first so that
    // the earlier one's index still holds.
    static void AddObjects(Doc& doc, const DemoAct& act) {
        if (!act.attachment.empty())
            Attach(doc, kAttachment, act.attachmentName, lc::ToCp1251("Форма заявления"), act.attachment);
        auto* field = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
        if (!field) return;
        auto table = [&] {
            std::vector<std::vector<std::string>> rows;
            for (const auto& cells : act.table) {
                rows.emplace_back();
                for (const std::string& cell : cells) rows.back().push_back(lc::ToCp1251(cell));
            }
            InsertTable(*field, act.tableAt, rows);
        };
        auto scheme = [&] {
            std::vector<std::string> labels;
            for (const char* label : {"Заявитель", "Уполномоченный орган", "Реестр"})
                labels.push_back(lc::ToCp1251(label));
            InsertScheme(*field, act.pictureAt, labels);
        };
        const bool tabled = act.tableAt != DemoAct::kNone, drawn = act.pictureAt != DemoAct::kNone;
        if (tabled && drawn && act.tableAt < act.pictureAt) {
            scheme();
            table();
        } else {
            if (tabled) table();
            if (drawn) scheme();
        }
    }
    // Windows-1251 texts in the order of the Russian alphabet, case aside
    // (Ё after Е).
    static bool Alphabetical(const std::string& a, const std::string& b) {
        auto key = [](char c) {
            const uint8_t b = uint8_t(c);
            if (b == 0xA8 || b == 0xB8) return 0x100 + 2 * (0xC5 - 0xC0) + 1;
            if (b >= 0xC0) return 0x100 + 2 * ((b >= 0xE0 ? b - 0x20 : b) - 0xC0);
            return int(b);
        };
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](char x, char y) { return key(x) < key(y); });
    }
    static std::string UpperKind(const std::string& kind) {
        std::string upper = lc::ToCp1251(kind);
        for (char& c : upper)
            if (uint8_t(c) >= 0xE0) c = char(uint8_t(c) - 0x20);
        return upper;
    }
    // The document of area named name (Windows-1251), saved on first use.
    uint32_t Named(std::map<std::string, uint32_t>& known, uint16_t area, const std::string& name) {
        auto at = known.find(name);
        if (at == known.end()) {
            Doc doc(&database);
            doc.SetArea(area);
            doc.SetStringField(lc::kTitle, name.c_str());
            at = known.emplace(name, batch.Save(doc)).first;
        }
        return at->second;
    }

    DataBase& database;
    Batch& batch;
    std::map<std::string, uint32_t> types, bodies;
};

uint32_t SaveMenuDocument(DataBase& database, uint32_t target) {
    Doc doc(&database);
    doc.SetArea(kMenuArea);
    doc.SetStringField(kMenuName, lc::ToCp1251("Демонстрационная база").c_str());
    auto link = std::make_unique<LinkField>(kMenuTarget, target);
    doc.AddField(link.get());
    link.release();
    doc.SetStringField(kMenuPriority, "1");
    return Save(doc);
}

bool StartsWith(const std::string& text, const char* utf8) {
    const std::string prefix = lc::ToCp1251(utf8);
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Marks every occurrence of the phrase with the font attributes.
void MarkPhrase(DocObjText& paragraph, const std::string& text, const char* utf8, uint8_t attributes) {
    const std::string phrase = lc::ToCp1251(utf8);
    FontRecord font;
    font.attributes = attributes;
    // From the end, so that the marker bytes added keep earlier offsets.
    for (size_t at = text.rfind(phrase); at != std::string::npos; at = at ? text.rfind(phrase, at - 1) : std::string::npos)
        paragraph.SetFontRun(font, uint32_t(at), uint32_t(at + phrase.size()), 0);
}

// The look of an act as a real database has it: the title centred, the
// headings as titles, character tables preformatted, the signing body on
// the right, other paragraphs justified or left, a few phrases in bold or
// italic.
void FormatAct(Doc& doc, const DemoAct& act) {
    auto* field = dynamic_cast<DocTextField*>(doc.FieldOfAttribute(lc::kText));
    if (!field) return;
    for (uint32_t i = 0; i < field->Count(); ++i) {
        auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
        if (!paragraph) continue;
        const std::vector<uint8_t> bytes = paragraph->Bytes();
        const std::string text(bytes.begin(), bytes.end());
        uint16_t style = TextLine::kJustify;
        if (i == 0 || StartsWith(text, "Часть ") || StartsWith(text, "Раздел "))
            style = kTitleStyle | TextLine::kCentre;
        else if (StartsWith(text, "Статья ") || StartsWith(text, "Глава ") || StartsWith(text, "Таблица "))
            style = kTitleStyle;
        else if (StartsWith(text, "+-"))
            style = TextLine::kPreformatted;
        else if (i + 1 == field->Count() && !act.body.empty() && text == lc::ToCp1251(act.body))
            style = TextLine::kRight;
        else if (text[0] >= '0' && text[0] <= '9')
            style = TextLine::kLeft;
        paragraph->SetStyle(style);
        if (style & (kTitleStyle | TextLine::kPreformatted)) continue;
        MarkPhrase(*paragraph, text, "обязаны", kBold);
        MarkPhrase(*paragraph, text, "в письменной форме", kItalic);
    }
    field->SetModified(1);
    doc.SetModified(1);
}

// Every line of the start document that names an act links to it: where
// the linking recognised no reference (a code, a court's decision), the
// whole designation becomes the link.
void LinkNamedActs(Doc& start, const std::vector<DemoAct>& acts, const std::vector<uint32_t>& saved,
                   DataBase& database) {
    auto* field = dynamic_cast<DocTextField*>(start.FieldOfAttribute(lc::kText));
    if (!field) return;
    std::map<std::string, uint32_t> byName;
    for (size_t i = 0; i < acts.size(); ++i) byName.emplace(lc::ToCp1251(acts[i].name), saved[i + 1]);
    DocArray cited;
    for (uint32_t i = 0; i < field->Count(); ++i) {
        auto* paragraph = dynamic_cast<DocObjText*>(field->ObjectAt(i));
        if (!paragraph || paragraph->Markers().Count()) continue;
        const std::vector<uint8_t> bytes = paragraph->Bytes();
        const std::string text(bytes.begin(), bytes.end());
        const size_t lead = text.find(": ");
        const size_t from = byName.count(text) ? 0 : lead == std::string::npos ? text.size() : lead + 2;
        const auto named = byName.find(text.substr(from));
        if (named == byName.end()) continue;
        PlaceLink(uint32_t(from), uint32_t(text.size()), named->second, *paragraph, cited, &start, &database);
    }
    for (int32_t i = 0; i < cited.Count(); ++i) {
        const uint32_t target = cited.GetAt(uint32_t(i));
        bool present = false;
        for (TavrixField* f = start.FirstField(); f; f = start.NextField(f))
            present = present || (f->FieldNumber() == lc::kCited && f->GetValue() == target);
        if (present) continue;
        auto link = std::make_unique<LinkField>(lc::kCited, target);
        start.AddField(link.get());
        link.release();
    }
    start.SetModified(1);
}

// The volume list of the database folder, naming the demo volume as
// writable with updates permitted: without it the program's first start
// would list the folder's volumes read-only, and nothing could be edited or
// saved. Generation 1 carries no update folder, so the program keeps its own.
void WriteVolumeList(const std::filesystem::path& file, const std::string& volume) {
    std::string bytes = "CB41";
    auto u16 = [&](uint32_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8 & 0xFF); };
    u16(1);  // the change counter
    u16(uint32_t(volume.size()));
    bytes += volume;
    u16(kVolumeWritable), u16(0);  // the u32 flags
    u16(0);                         // the entry's value
    u16(0);                         // the list's end
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out.flush()) ThrowError(kErrWrite, 0, file.string().c_str());
}

std::unique_ptr<DataBase> Open(const std::string& systemPath) {
    auto database = std::make_unique<DataBase>();
    database->AddVolume(systemPath.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
    return database;
}

}  // namespace

DemoSummary MakeDemoDatabase(const std::string& folder, uint32_t count, uint32_t seed) {
    namespace fs = std::filesystem;
    const fs::path host = fs::path(folder) / kVolumeName, helpHost = fs::path(folder) / kHelpVolumeName;
    fs::create_directories(folder);
    fs::remove(host);
    fs::remove(helpHost);
    fs::remove(fs::path(folder) / kVolumeListName);
    const std::string path = platform::ToSystemPath(host.string());
    const std::string helpPath = platform::ToSystemPath(helpHost.string());
    RegisterFieldTypes();
    RegisterDocFieldTypes();
    // The linking finds the cited acts through the search engine.
    RegisterSearchEngine();
    {
        DataBase languageTables;  // fills the default language tables the volume takes
        CreateVolume(path);
        CreateHelpVolume(helpPath);
    }
    DemoSummary summary;
    const std::vector<DemoAct> acts = GenerateActs(count, seed);
    const DemoAct start = StartAct(acts);
    // The documents go in without a word index, which is then built in bulk.
    SetWordIndexFactory(nullptr);
    std::vector<uint32_t> saved;
    {
        std::unique_ptr<DataBase> database = Open(path);
        lc::SaveRuleDocuments(*database);
        {
            Batch batch;
            Saver saver(*database, batch);
            saver.SaveNames(start, acts);
            summary.startDocument = saver.SaveAct(start);
            saved.push_back(summary.startDocument);
            for (const DemoAct& act : acts) saved.push_back(saver.SaveAct(act));
        }
        SaveMenuDocument(*database, summary.startDocument);
        SaveLinkMenuDocument(*database);
        SaveActForm(*database);
        FlushDocUpdates();

        // The linking writes its run log into the current folder.
        const fs::path here = fs::current_path();
        fs::current_path(folder);
        try {
            AutoLinker engine(database.get());
            engine.refine = 1;
            for (int32_t kind : kLinkMethods) engine.AddMethod(kind, 1);
            Batch batch;
            for (size_t k = 0; k < saved.size(); ++k) {
                Doc doc(database.get());
                doc.Read(saved[k]);
                FormatAct(doc, k ? acts[k - 1] : start);
                bool linked = false;
                for (int32_t kind : kLinkMethods) {
                    engine.ProcessDocument(doc, kind, 1);
                    linked = linked || engine.Cited().Count() > 0;
                }
                if (!k) {
                    LinkNamedActs(doc, acts, saved, *database);
                    linked = true;
                }
                if (linked) ++summary.links;
                batch.Save(doc);
            }
        } catch (...) {
            fs::current_path(here);
            throw;
        }
        if (!getenv("TAVRIX_DEMO_KEEP_LOG")) fs::remove(fs::path(folder) / "autolink.log");
        fs::current_path(here);
        FlushDocUpdates();
    }
    {
        // Numbered apart from the acts: the program joins both volumes in
        // one database.
        std::unique_ptr<DataBase> help = Open(helpPath);
        help->GetVolume(0)->WriteHeaderLong(volume_format::kOffDocumentBase, kHelpNumberBase);
        summary.helpTopics = SaveHelpTopics(*help);
        FlushDocUpdates();
    }
    RegisterWordIndex();
    for (const std::string& made : {path, helpPath}) {
        std::unique_ptr<DataBase> database = Open(made);
        database->GetVolume(0)->RebuildWordIndex(database.get(), nullptr);
    }
    WriteVolumeList(fs::path(folder) / kVolumeListName, platform::ToSystemPath(fs::absolute(host).string()));
    summary.documents = uint32_t(saved.size());
    return summary;
}

}  // namespace demo
