// Reading a stored field set for the word index: ReadFieldForWords skips the values that feed no words instead of
// making their objects.
#include "fields/WordFieldsRead.h"

#include "core/StreamInts.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/Fields.h"
#include "database/fields/TermWeights.h"
#include "database/fields/WordAnchor.h"

namespace {

// Takes n bytes through a small buffer. Errors: the stream's end of data.
void SkipBytes(Stream& stream, uint64_t n) {
    uint8_t scratch[4096];
    while (n) {
        const uint32_t k = n < sizeof scratch ? uint32_t(n) : uint32_t(sizeof scratch);
        stream.Read(scratch, k, MustFill::Yes);
        n -= k;
    }
}

// A stream whose first two bytes are a field number already read, the rest
// from the record: a field that is wanted after all reads as a whole read
// would.
class NumberAhead final : public Stream {
public:
    NumberAhead(Stream& rest, uint16_t number) : rest(rest) { byte_order::Put16(head, number); }

    uint32_t Read(void* buffer, uint32_t n, MustFill mustFill) override {
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        for (; done < n && used < sizeof head; ++done) out[done] = head[used++];
        return done + (n > done ? rest.Read(out + done, n - done, mustFill) : 0);
    }
    uint32_t Write(const void* buffer, uint32_t n) override { return rest.Write(buffer, n); }
    void Seek(uint32_t position) override { rest.Seek(position); }
    uint32_t Tell() override { return rest.Tell(); }
    uint32_t Size() override { return rest.Size(); }

private:
    Stream& rest;
    uint8_t head[2];
    uint32_t used = 0;
};

bool Steppable(uint16_t type) {
    switch (type) {
        case kDateFieldType:
        case kStringFieldType:
        case kNumberFieldType:
        case kLinkFieldType:
        case kMarkFieldType:
        case kArrayFieldType:
            return true;
        default:
            return false;
    }
}

bool Wanted(const void*, uint16_t type, uint16_t number) {
    // Names carry the words (a number field shares the string's words by
    // its field number); the own number tells which document they are for.
    if (type == kStringFieldType || type == kNumberFieldType) return number == kNameField;
    return type == kLinkFieldType && number == kOwnNumberField;
}

// The stored value after the field number, as the type's Read takes it.
void SkipValue(Stream& stream, uint16_t type) {
    switch (type) {
        case kStringFieldType:
        case kNumberFieldType:
            SkipBytes(stream, ReadU16(stream));
            return;
        case kMarkFieldType: {
            // A place cut short is dropped by the field, not an error.
            uint8_t place[WordAnchor::kStoredSize];
            stream.Read(place, sizeof place, MustFill::No);
            return;
        }
        case kArrayFieldType: {
            SkipBytes(stream, uint64_t(ReadU32(stream)) * 4);
            const uint32_t weights = ReadU32(stream);
            if (!weights) return;
            // The weight table refuses what it cannot hold before reading.
            TermWeights::CheckCount(weights);
            SkipBytes(stream, uint64_t(weights) * 8);
            return;
        }
        default:  // dates and links
            SkipBytes(stream, 4);
            return;
    }
}

}  // namespace

bool StepOverValue(Stream& stream, uint16_t type) {
    if (!Steppable(type)) return false;
    SkipValue(stream, type);
    return true;
}

std::unique_ptr<TavrixField> ReadStoredField(Stream& stream, uint16_t type, TavrixFields& creator) {
    std::unique_ptr<TavrixField> field(creator.CreateField(type));
    field->Read(stream);
    return field;
}

std::unique_ptr<TavrixField> ReadFieldForWords(Stream& stream, uint16_t type, TavrixFields& creator) {
    return ReadFieldIf(stream, type, creator, Wanted, nullptr);
}

std::unique_ptr<TavrixField> ReadFieldIf(Stream& stream, uint16_t type, TavrixFields& creator, WantedField wanted,
                                         const void* context) {
    if (!Steppable(type)) return ReadStoredField(stream, type, creator);
    const uint16_t number = ReadU16(stream);
    if (!wanted(context, type, number)) {
        SkipValue(stream, type);
        return nullptr;
    }
    NumberAhead ahead(stream, number);
    return ReadStoredField(ahead, type, creator);
}
