// BinField, the attached file of a document (field type 8): its bytes, kind, file name, title and time, and its
// stored form.
#include "docmodel/BinField.h"

#include <cstring>
#include <new>

#include "core/Error.h"
#include "core/File.h"
#include "core/StreamInts.h"
#include "database/fields/FieldRegistry.h"
#include "database/fields/FieldTypes.h"
#include "database/wordindex/WordsPositions.h"

namespace {

TavrixField* MakeBinField() { return new (std::nothrow) BinField; }

std::unique_ptr<char[]> CopyOf(const char* text) {
    if (!text) return nullptr;
    const size_t n = strlen(text);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
    if (!copy) ThrowError(kErrNoMemory);
    memcpy(copy.get(), text, n + 1);
    return copy;
}

void WriteString(Stream& stream, const char* text) {
    const size_t n = text ? strlen(text) : 0;
    const uint16_t stored = n > 0xFFFF ? 0xFFFF : uint16_t(n);
    WriteU16(stream, stored);
    if (stored) stream.Write(text, stored);
}

std::unique_ptr<char[]> ReadString(Stream& stream) {
    const uint16_t n = ReadU16(stream);
    if (!n) return nullptr;
    std::unique_ptr<char[]> text(new (std::nothrow) char[n + 1u]);
    if (!text) ThrowError(kErrNoMemory);
    stream.Read(text.get(), n, MustFill::Yes);
    text[n] = 0;
    return text;
}

}  // namespace

FieldTypeRegistry binFieldType(kBinFieldType, &MakeBinField, nullptr, 0, FieldTypeRegistry::kMain);

int IsPdfFileName(const char* name) {
    if (!name) return 0;
    const char* dot = strchr(name, '.');
    return dot && (strcmp(dot + 1, "PDF") == 0 || strcmp(dot + 1, "pdf") == 0);
}

BinField::BinField(uint16_t fieldNumber, uint16_t kind) : TavrixField(fieldNumber), kind(kind) {}

uint16_t BinField::TypeCode() const { return kBinFieldType; }

void BinField::SetFileName(const char* name) {
    fileName = CopyOf(name);
    bytes.modified = 1;
}

void BinField::SetTitle(const char* text) {
    title = CopyOf(text);
    bytes.modified = 1;
}

void BinField::SetFileTime(uint32_t time) {
    fileTime = time;
    bytes.modified = 1;
}

void BinField::SetBytes(const void* data, uint32_t n) {
    bytes.Clear();
    if (n) bytes.Write(data, n);
    bytes.modified = 1;
}

const char* BinField::Title(int placeholder) const {
    if (placeholder) return "______________________________";
    return title ? title.get() : "???";
}

void BinField::Write(Stream& stream, DataBaseVolume* target) {
    TavrixField::Write(stream, target);
    const uint32_t n = bytes.Size() & ~kDescribed;
    WriteU32(stream, n | kDescribed);
    bytes.Seek(0);
    bytes.CopyTo(stream, n);
    WriteU16(stream, kind);
    if (kind != 0) return;
    WriteU32(stream, fileTime);
    WriteString(stream, title.get());
    WriteString(stream, fileName.get());
}

void BinField::Read(Stream& stream) {
    TavrixField::Read(stream);
    const uint32_t size = ReadU32(stream);
    bytes.Clear();
    fileName.reset();
    title.reset();
    fileTime = 0;
    // Piece by piece: a damaged count ends at the end of the record.
    uint8_t piece[4096];
    for (uint32_t left = size & ~kDescribed; left;) {
        const uint32_t take = left < sizeof piece ? left : uint32_t(sizeof piece);
        stream.Read(piece, take, MustFill::Yes);
        bytes.Write(piece, take);
        left -= take;
    }
    if (size & kDescribed) {
        kind = ReadU16(stream);
        if (kind == 0) {
            fileTime = ReadU32(stream);
            title = ReadString(stream);
            fileName = ReadString(stream);
        }
    }
    bytes.modified = 0;
}

void BinField::AddWordsToVolumeIndex(DataBaseVolume* volume, int, DataBase* database) {
    TextIndexContext context{WordsPositionsOf(volume), database};
    IndexWords(context, 0, 0);
}

void BinField::IndexWords(TextIndexContext& context, int, int) {
    if (!context.words || !IsPdfFileName(fileName.get())) return;
    // The reader gets a private copy of the attached bytes: a name stored in
    // a document must never make this process open a file of its choosing.
    File copy;
    copy.CreateTemp(nullptr, OnClose::Delete);
    bytes.Seek(0);
    bytes.CopyTo(copy, bytes.Size());
    copy.Seek(0);
    IndexPdfWords(context.words, copy.Name(), context.database);
}
