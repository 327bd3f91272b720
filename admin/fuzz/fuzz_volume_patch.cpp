// An arbitrary patch applied to a copy of a small volume of documents, as an
// update applies it: after its test pass, which must write nothing. The
// patch may fail with an Error at any command, but nothing may be written
// outside [0, max(old length, new length)) of the header, and a patch that
// ran through leaves the file at its new length.
//
// Input: the patch stream (read as a plain-file archive).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "admin/Archive.h"
#include "admin/VolumePatch.h"
#include "core/ByteOrder.h"
#include "core/DocArray.h"
#include "core/Error.h"
#include "core/LangDll.h"
#include "core/VirtualText.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/LinkField.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kArea = 10, kName = 1, kIssuer = 2;

struct Place {
    fs::path folder;
    std::string volume;  // system path of the work copy
    std::string patch;   // system path of the patch file
    std::string good;    // the volume's bytes
};

std::string ReadHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const Place& ThePlace() {
    static const Place place = [] {
        Place p;
        BindLanguage(0);
        p.folder = fs::temp_directory_path() / ("tavrix-fuzz-patch-" + std::to_string(std::random_device{}()));
        fs::create_directories(p.folder);
        p.volume = platform::ToSystemPath((p.folder / "V.DB4").string());
        p.patch = platform::ToSystemPath((p.folder / "P.BIN").string());
        {
            auto* structure = new DefAreas;
            auto* fields = new DefFields;
            fields->AddAttribute(kName, new DefNumField("name", kStringFieldType, 0));
            fields->AddAttribute(kIssuer, new DefNumField("issuer", kLinkFieldType, DefNumField::kIndexed));
            structure->AddArea(kArea, fields);
            DataBaseVolume v;
            v.CreateFile(p.volume.c_str(), &DefaultLanguageInfo());
            uint8_t header[volume_format::kHeaderSize];
            v.ReadHeaderCheck(header);
            VirtualText text;
            structure->Write(text);
            structure->Release();
            const IndexedAttribute indexed[] = {{kArea, kIssuer}};
            v.WriteStructure(header, 0, text, indexed, 1);
        }
        {
            DataBase db;
            db.AddVolume(p.volume.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
            uint32_t first = 0;
            for (int i = 0; i < 40; ++i) {
                Doc doc(&db);
                doc.SetArea(kArea);
                doc.SetStringField(kName, ("ACT NUMBER " + std::to_string(i)).c_str());
                if (first) {
                    auto link = std::make_unique<LinkField>(kIssuer, first);
                    doc.AddField(link.get());
                    link.release();
                }
                doc.BeginSave(nullptr, nullptr, Doc::LockNumber::kYes);
                doc.Store(nullptr);
                doc.EndSave();
                if (!first) first = doc.Number();
            }
        }
        p.good = ReadHost(p.folder / "V.DB4");
        std::atexit([] { fs::remove_all(ThePlace().folder); });
        return p;
    }();
    return place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const Place& place = ThePlace();
    const fs::path host = place.folder / "V.DB4";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << place.good;
    std::ofstream(place.folder / "P.BIN", std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(data), size);

    uint64_t limit = 0;
    if (size >= patch_format::kHeaderSize && byte_order::Get16(data) == patch_format::kMagic)
        limit = std::max(byte_order::Get32(data + patch_format::kOffOldLength),
                         byte_order::Get32(data + patch_format::kOffNewLength));
    try {
        DataBase db;
        db.AddVolume(place.volume.c_str(), kAppend, kNextNumber, OpenAccess::kReadWrite, 0);
        const std::string before = ReadHost(host);
        // As an update runs it: the test pass first, which writes nothing;
        // a patch it refuses is not applied.
        bool refused = false;
        try {
            Archive test(place.patch.c_str(), archive_format::kPlain);
            test.NextEntry(nullptr);
            VolumePatcher(db.GetVolume(0), test, nullptr, PatchMode::Check).Run(0);
        } catch (const Error&) {
            refused = true;
        } catch (const ErrCancel&) {
            refused = true;
        }
        if (refused) {
            if (ReadHost(host) != before) {
                std::fprintf(stderr, "the test pass of the patch wrote to the volume\n");
                std::abort();
            }
            return 0;
        }
        bool finished = false;
        try {
            Archive archive(place.patch.c_str(), archive_format::kPlain);
            archive.NextEntry(nullptr);
            ApplyVolumePatch(db.GetVolume(0), archive, nullptr, 0);
            finished = true;
        } catch (const Error&) {
        } catch (const ErrCancel&) {
        }
        // A patch may grow the file by gigabytes of zeros: only the bytes
        // compared are read.
        const uint64_t afterSize = fs::file_size(host);
        bool sound;
        if (finished) {
            sound = afterSize == byte_order::Get32(data + patch_format::kOffNewLength);
        } else {
            sound = afterSize <= std::max<uint64_t>(before.size(), limit);
            if (sound && limit < before.size()) {
                std::ifstream in(host, std::ios::binary);
                in.seekg(std::streamoff(limit));
                std::string tail(before.size() - size_t(limit), '\0');
                in.read(tail.data(), std::streamsize(tail.size()));
                sound = in.gcount() == std::streamsize(tail.size()) && tail == before.substr(size_t(limit));
            }
        }
        if (!sound) {
            std::fprintf(stderr, "the patch wrote outside [0, %llu)\n", static_cast<unsigned long long>(limit));
            std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
