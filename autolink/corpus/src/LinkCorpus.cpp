// The link corpus's volumes: the acts' structure (Structure, CreateVolume) and LoadFolder, which reads the
// generator's folders and saves each act with its type and body links.
#include "linkcorpus/LinkCorpus.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "core/Error.h"
#include "core/PackedDate.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace link_corpus {

namespace {

// Reads the whole file in binary mode, so "\r" bytes reach SplitLines unchanged on any platform. A
// file that cannot be opened raises kErrOpen with its path, which ends LoadFolder as well.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ThrowError(kErrOpen, 0, path.c_str());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Blank lines stay as empty strings, so the line numbered n in a file is element n - 1. A final
// "\n" adds no extra element: "a\n" gives one line, "a\n\nb" three.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        // Dropping the "\r" makes the offsets LoadFolder records count the "\n" alone between two
        // lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// Empty cells keep their place, so columns can be read by fixed index: "7\t\tx" gives "7", "" and
// "x". An empty line gives one empty cell.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        cells.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return cells;
        at = tab + 1;
    }
}

// Windows-1251 upper case of the letters.
std::string UpperCp1251(std::string text) {
    for (char& c : text) {
        const uint8_t b = uint8_t(c);
        if ((b >= 'a' && b <= 'z') || b >= 0xE0) c = char(b - 0x20);
        // The letter ё lies outside the run from 0xE0 whose capitals are 0x20 lower, so it needs
        // its own rule.
        if (b == 0xB8) c = char(0xA8);
    }
    return text;
}

// Takes day, month, year: "12.03.2015" becomes MakePackedDate(2015, 3, 12). Text without three
// numbers parted by dots, an empty cell included, gives 0, which FillAct takes as no date.
uint32_t DateOf(const std::string& text) {
    int day = 0, month = 0, year = 0;
    if (sscanf(text.c_str(), "%d.%d.%d", &day, &month, &year) != 3) return 0;
    return MakePackedDate(year, month, day);
}

constexpr size_t kIndexedTitle = 255;

// An empty line counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string ToCp1251(std::string_view utf8) {
    std::string out;
    // Each pass decodes one character: the lead byte gives its length and top bits, each following
    // byte six more. For "№" (E2 84 96), n is 3 and cp grows from 2 to 0x84 and then to 0x2116,
    // which is written as 0xB9.
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = uint8_t(utf8[i]);
        uint32_t cp = b;
        size_t n = 1;
        if (b >= 0xF0) {
            n = 4;
            cp = b & 0x07;
        } else if (b >= 0xE0) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xC0) {
            n = 2;
            cp = b & 0x1F;
        }
        // The second condition stops a sequence cut off at the end of the input from being read
        // past it; i then passes the end and the loop finishes.
        for (size_t k = 1; k < n && i + k < utf8.size(); k++) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += n;
        // The letters from А to я are contiguous in both encodings, so one offset serves: 0x44F
        // becomes 0xC0 + 0x3F = 0xFF. Of the quotes, 0x2018 and 0x2019 give 0x91 and 0x92; the + 2
        // lets 0x201C and 0x201D follow on as 0x93 and 0x94.
        if (cp < 0x80)
            out += char(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            out += char(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += char(0xA8);
        else if (cp == 0x451)
            out += char(0xB8);
        else if (cp == 0x2116)
            out += char(0xB9);
        else if (cp == 0xAB)
            out += char(0xAB);
        else if (cp == 0xBB)
            out += char(0xBB);
        else if (cp == 0x2013)
            out += char(0x96);
        else if (cp == 0x2014)
            out += char(0x97);
        else if (cp >= 0x2018 && cp <= 0x201D && cp != 0x201A && cp != 0x201B)
            out += char(0x91 + (cp >= 0x201C ? cp - 0x201C + 2 : cp - 0x2018));
        else
            out += '?';
    }
    return out;
}

// The attributes flagged kIndexed here are the same ones that CreateVolume(systemPath) lists as
// indexes; a change to one belongs in the other too.
DefAreas* Structure() {
    auto* structure = new DefAreas;
    auto* acts = new DefFields;
    acts->AddAttribute(kTitle, new DefNumField("title", kStringFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kText, new DefNumField("text", kTextFieldType, 0));
    acts->AddAttribute(kTypeLink, new DefNumField("type", kLinkFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kBodyLink, new DefNumField("body", kLinkFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kNumber, new DefNumField("number", kNumberFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kDate, new DefNumField("date", kDateFieldType, DefNumField::kIndexed));
    acts->AddAttribute(kNote, new DefNumField("note", kStringFieldType, 0));
    acts->AddAttribute(kCited, new DefNumField("cited", kLinkFieldType, 0));
    // The search card offers a link attribute's values from its target area.
    acts->FindByNumber(kTypeLink)->linkedArea = kTypes;
    acts->FindByNumber(kBodyLink)->linkedArea = kBodies;
    acts->FindByNumber(kCited)->linkedArea = kActs;
    structure->AddArea(kActs, acts);
    // Types and bodies have the same single field, numbered kTitle, which is why SaveNamed can
    // serve both areas.
    for (uint16_t area : {kTypes, kBodies}) {
        auto* names = new DefFields;
        names->AddAttribute(kTitle, new DefNumField("name", kStringFieldType, DefNumField::kIndexed));
        structure->AddArea(area, names);
    }
    return structure;
}

void CreateVolume(const std::string& systemPath) {
    const IndexedAttribute indexed[] = {{kActs, kTitle},  {kActs, kTypeLink}, {kActs, kBodyLink},
                                        {kActs, kNumber}, {kActs, kDate},     {kTypes, kTitle},
                                        {kBodies, kTitle}};
    CreateVolume(systemPath, Structure(), indexed, uint32_t(std::size(indexed)));
}

// The file must exist before its header can be read, and WriteStructure takes that header together
// with the serialized structure. The volume lives inside the try block, so it is already destroyed
// when the structure is released, on success and on failure alike.
void CreateVolume(const std::string& systemPath, DefAreas* structure, const IndexedAttribute* indexed,
                  uint32_t count) {
    try {
        DataBaseVolume volume;
        volume.CreateFile(systemPath.c_str(), &DefaultLanguageInfo());
        uint8_t header[volume_format::kHeaderSize];
        volume.ReadHeaderCheck(header);
        VirtualText text;
        structure->Write(text);
        volume.WriteStructure(header, 0, text, indexed, count);
    } catch (...) {
        structure->Release();
        throw;
    }
    structure->Release();
}

namespace {

// The three calls are the stages of one save and must run in this order; the number is asked for
// only once the save has ended.
uint32_t Save(Doc& doc) {
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

// The pointer is let go only after AddField returns: if that call throws, the field is still freed
// here; afterwards it belongs to the document.
void AddLink(Doc& doc, uint16_t field, uint32_t target) {
    auto link = std::make_unique<LinkField>(field, target);
    doc.AddField(link.get());
    link.release();
}

}  // namespace

// Empty strings, zero numbers and an empty paragraph list leave their field out of the document
// altogether. The area is set first because the field numbers have their meaning within an area: 1
// is an act's title but a type's name.
void FillAct(Doc& doc, const Act& act) {
    doc.SetArea(kActs);
    if (!act.title.empty()) doc.SetStringField(kTitle, act.title.c_str());
    if (act.type) AddLink(doc, kTypeLink, act.type);
    if (act.body) AddLink(doc, kBodyLink, act.body);
    if (!act.number.empty()) {
        std::unique_ptr<TavrixField> number(doc.CreateFieldOfAttribute(kNumber));
        number->SetText(act.number.c_str());
        doc.AddField(number.get());
        number.release();
    }
    if (act.date) {
        std::unique_ptr<TavrixField> date(doc.CreateFieldOfAttribute(kDate));
        date->SetValue(act.date);
        doc.AddField(date.get());
        date.release();
    }
    if (!act.note.empty()) doc.SetStringField(kNote, act.note.c_str());
    if (!act.paragraphs.empty()) {
        auto* text = static_cast<DocTextField*>(doc.GetTextField(kText, 1));
        // Paragraphs go in in the order of act.paragraphs. LinePlace::paragraph and
        // FoundLink::paragraph are both indexes in that order, so scoring depends on it.
        for (const std::string& bytes : act.paragraphs) {
            auto* paragraph = new DocObjText(text, int32_t(text->Count()));
            text->InsertObject(paragraph, -1);
            // Written by length; line ends inside a paragraph go in as ordinary characters.
            paragraph->Text().Write(bytes.data(), uint32_t(bytes.size()));
        }
    }
}

uint32_t SaveAct(DataBase& database, const Act& act) {
    Doc doc(&database);
    FillAct(doc, act);
    return Save(doc);
}

uint32_t SaveNamed(DataBase& database, uint16_t area, const std::string& name) {
    Doc doc(&database);
    doc.SetArea(area);
    doc.SetStringField(kTitle, name.c_str());
    return Save(doc);
}

// The name serves as title and number both; type, body and date stay unset. The text is not split,
// so line ends in it do not start new paragraphs.
uint32_t SaveRules(DataBase& database, const std::string& name, const std::string& text) {
    Act rules;
    rules.title = name;
    rules.number = name;
    rules.paragraphs.push_back(text);
    return SaveAct(database, rules);
}

LoadedCorpus LoadFolder(DataBase& database, const std::string& folder, uint32_t limit) {
    LoadedCorpus corpus;
    const std::vector<std::string> index = SplitLines(ReadFile(folder + "/index.tsv"));
    uint32_t loaded = 0;
    // Row 0 holds the column names.
    for (size_t row = 1; row < index.size(); row++) {
        // The limit counts acts saved, not rows read, so the rows skipped below do not use it up.
        if (limit && loaded >= limit) break;
        const std::vector<std::string> cells = SplitTabs(index[row]);
        // Only the first six columns are used, so a row may lack the last two.
        if (cells.size() < 6) continue;
        const uint32_t file = uint32_t(strtoul(cells[0].c_str(), nullptr, 10));
        // strtoul gives 0 for a cell that does not begin with a number, so such rows are dropped
        // here.
        if (!file) continue;
        Act act;
        // Upper case makes spellings of a kind that differ only in case share one type document.
        const std::string kind = UpperCp1251(cells[1]);
        auto type = corpus.types.find(kind);
        // A type document is saved only the first time its kind turns up; later acts reuse the
        // number kept in corpus.types. Bodies work the same way below, but by their exact
        // spelling.
        if (type == corpus.types.end()) type = corpus.types.emplace(kind, SaveNamed(database, kTypes, kind)).first;
        act.type = type->second;
        if (!cells[2].empty()) {
            auto body = corpus.bodies.find(cells[2]);
            if (body == corpus.bodies.end())
                body = corpus.bodies.emplace(cells[2], SaveNamed(database, kBodies, cells[2])).first;
            act.body = body->second;
        }
        act.date = DateOf(cells[3]);
        act.number = cells[4];
        // The title index keeps keys of at most 255 bytes; the recognition
        // compares no more than 250 characters of a title anyway.
        act.title = cells[5].substr(0, kIndexedTitle);

        char name[32];
        // File 42 is read from "/000042.txt" under the folder. If a text cannot be opened the
        // whole load ends there, with the acts before it already saved.
        snprintf(name, sizeof name, "/%06u.txt", file);
        const std::vector<std::string> lines = SplitLines(ReadFile(folder + name));
        // Paragraphs are the runs of lines between blank lines; their line
        // ends stay, so that a place in the file is a place in a paragraph.
        std::vector<LinePlace>& places = corpus.lines[file];
        std::string paragraph;
        // Each line of the file gets exactly one place, which lets AddScore look up line n as
        // element n - 1. The lines "abc", "de", "" and "f" give {0,0}, {0,4}, {1,0} and {1,0}.
        for (const std::string& line : lines) {
            if (IsBlank(line)) {
                if (!paragraph.empty()) act.paragraphs.push_back(std::move(paragraph));
                // A moved-from string has no guaranteed content, so it is emptied before the next
                // paragraph starts.
                paragraph.clear();
                // A blank line has no text of its own, but leaving it out would shift every later
                // line number by one.
                places.push_back(LinePlace{uint32_t(act.paragraphs.size()), 0});
                continue;
            }
            // The line end is added before the offset is taken, so the offset points at the line's
            // first character.
            if (!paragraph.empty()) paragraph += '\n';
            places.push_back(LinePlace{uint32_t(act.paragraphs.size()), uint32_t(paragraph.size())});
            paragraph += line;
        }
        // The last paragraph often has no blank line after it to close it.
        if (!paragraph.empty()) act.paragraphs.push_back(std::move(paragraph));
        corpus.documents[file] = SaveAct(database, act);
        loaded++;
    }
    return corpus;
}

}  // namespace link_corpus
