// Pack on damaged input: a small volume of documents (made once, with a
// re-save and a delete) is damaged by the input, read, packed and read
// again. Every document that read before the pack must read the same after
// it, whether the pack finished or failed, and no copy of the file may be
// left behind. Errors are answers; a lost or changed document aborts.
//
// Input: edits of 4 bytes each, {u16 offset, u8 operation, u8 value}:
// operation 0 sets the byte, 1 flips the bits of value, 2 sets the 32-bit
// little-endian word there to value << 24 | 0xFFFFFF (a huge length) or,
// for an even value, to value, 3 cuts the file at offset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DocArray.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/fields/ArrayField.h"
#include "database/app/DataBase.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/paths.h"
#include "database/fields/DefAreas.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/LanguageBlock.h"
#include "database/fields/LinkField.h"
#include "platform/files.h"

namespace {

constexpr uint16_t kArea = 10;
constexpr uint16_t kName = 1;
constexpr uint16_t kContainer = 2;  // indexed link
constexpr uint16_t kList = 3;

struct Place {
    std::string path;  // the volume file, system form
    std::string good;  // its bytes undamaged
    std::vector<uint32_t> numbers;
};

std::string ReadAll(const std::string& path) {
    File f;
    f.Open(path.c_str(), 1);
    std::string bytes(f.Size(), '\0');
    if (!bytes.empty()) f.Read(bytes.data(), uint32_t(bytes.size()), MustFill::Yes);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    File f;
    f.Create(path.c_str(), 1);
    if (!bytes.empty()) f.Write(bytes.data(), uint32_t(bytes.size()));
}

uint32_t SaveNew(DataBase& db, const char* name, uint32_t container) {
    Doc doc(&db);
    doc.SetArea(kArea);
    doc.SetStringField(kName, name);
    if (container) {
        auto link = std::make_unique<LinkField>(kContainer, container);
        doc.AddField(link.get());
        link.release();
    }
    DocArray set;
    set.Insert(7);
    auto list = std::make_unique<ArrayField>(set, kList, nullptr);
    doc.AddField(list.get());
    list.release();
    doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
    doc.Store(nullptr);
    doc.EndSave();
    return doc.Number();
}

Place& ThePlace() {
    // Never destroyed: the exit handler below still needs the path.
    static Place& place = *[] {
        auto* made = new Place;
        Place& p = *made;
        BindLanguage(0);  // databases fill their language tables from it
        // Closes of damaged volumes write to the error log: not to a file here.
        GetErrorHooks().logFileName = [] {
            static const std::string none = platform::ToSystemPath("/dev/null");
            return none.c_str();
        };
        File temp;
        temp.CreateTemp("PKDXXXXX", OnClose::Keep, UniqueName::Yes);
        p.path = temp.Name();
        temp.Close();
        {
            auto* structure = new DefAreas;
            auto* fields = new DefFields;
            fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
            fields->AddAttribute(kContainer, new DefNumField("container", kLinkFieldType, DefNumField::kIndexed));
            fields->AddAttribute(kList, new DefNumField("list", kArrayFieldType, 0));
            structure->AddArea(kArea, fields);
            DataBaseVolume v;
            v.CreateFile(p.path.c_str(), &DefaultLanguageInfo());
            uint8_t header[volume_format::kHeaderSize];
            v.ReadHeaderCheck(header);
            VirtualText text;
            structure->Write(text);
            structure->Release();
            const IndexedAttribute indexed[] = {{kArea, kContainer}};
            v.WriteStructure(header, 0, text, indexed, 1);
        }
        {
            DataBase db;
            db.AddVolume(p.path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            const char* names[] = {"ALPHA ONE", "BETA TWO", "GAMMA THREE", "DELTA FOUR", "EPSILON FIVE"};
            for (const char* name : names) p.numbers.push_back(SaveNew(db, name, p.numbers.empty() ? 0 : p.numbers[0]));
            Doc doc(&db);
            doc.Read(p.numbers[2]);
            doc.SetStringField(kName, "GAMMA RESAVED");
            doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
            doc.Store(nullptr);
            doc.EndSave();
            DeleteDocument(p.numbers[3], &db, nullptr, nullptr, 0);
        }
        p.good = ReadAll(p.path);
        std::atexit([] { _unlink(ThePlace().path.c_str()); });
        return made;
    }();
    return place;
}

// number -> name of every document that reads.
std::map<uint32_t, std::string> Readable(const Place& p) {
    std::map<uint32_t, std::string> out;
    try {
        DataBase db;
        db.AddVolume(p.path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        for (uint32_t n : p.numbers) {
            try {
                Doc doc(&db);
                doc.Read(n);
                const char* name = doc.GetNameText(0);
                out[n] = name ? name : "";
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }
    return out;
}

void Damage(std::string& bytes, const uint8_t* in, size_t size) {
    for (size_t i = 0; i + 4 <= size && !bytes.empty(); i += 4) {
        const uint32_t at = (uint32_t(in[i]) | uint32_t(in[i + 1]) << 8) % bytes.size();
        const uint8_t value = in[i + 3];
        switch (in[i + 2] & 3) {
            case 0:
                bytes[at] = char(value);
                break;
            case 1:
                bytes[at] = char(bytes[at] ^ value);
                break;
            case 2: {
                const uint32_t word = value & 1 ? uint32_t(value) << 24 | 0xFFFFFF : value;
                for (uint32_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = char(word >> (8 * k));
                break;
            }
            default:
                bytes.resize(at);
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 64) return 0;  // a few edits; more only repeat them
    Place& p = ThePlace();
    std::string bad = p.good;
    Damage(bad, bytes, size);
    try {
        WriteAll(p.path, bad);
    } catch (const Error&) {
        return 0;
    }
    const auto before = Readable(p);
    try {
        DataBase db;
        db.AddVolume(p.path.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        db.GetVolume(0)->Pack(&db, nullptr, nullptr);
    } catch (const Error&) {
    }
    const auto after = Readable(p);
    for (const auto& [number, name] : before) {
        auto it = after.find(number);
        if (it == after.end() || it->second != name) {
            std::fprintf(stderr, "document %u read as \"%s\" before the pack, not after\n", number, name.c_str());
            std::abort();
        }
    }
    if (_access((p.path + ".unpacked").c_str(), 0) == 0) {
        std::fprintf(stderr, "the pack left its copy of the file\n");
        std::abort();
    }
    return 0;
}
