// Stored forms and per-document checks of the simple conditions, and the
// pattern list.
#include "search/Conditions.h"

#include <cstring>

#include "core/Error.h"
#include "database/volume/DataBaseVolume.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "database/volume/LanguageBlock.h"
#include "database/keys/MainKeyIndex.h"
#include "core/StreamInts.h"
#include "core/PackedDate.h"

// --- Pattern lists ---

uint32_t ConditionWithString::AddPattern(const char* text) {
    // A null or empty text adds nothing and answers 0, leaving the list and its changed mark
    // alone.
    if (!text || !*text) return 0;
    // A text of 256 characters would make an index key past the key limit.
    const uint32_t length = std::min<uint32_t>(uint32_t(strlen(text)), kMaxPattern);
    const uint32_t start = buffer.Count();
    // Offsets are stored in 16 bits, so a text may start at 65535 at the latest, though it may run
    // on past that.
    if (start > 0xFFFF) ThrowError(kErrArray64K, start);
    buffer.Grow(length + 1);
    // Buffer and offsets must stay in step: if the offset cannot be added, the room just taken for
    // the text is given back.
    try {
        offsets.Grow(1);
    } catch (...) {
        buffer.Remove(start, length + 1);
        throw;
    }
    // Only the text itself is copied, so its closing zero has to come from Grow. Adding "AB" and
    // then "C" to an empty list gives the bytes AB0C0, with 0 for the zero byte, and the offsets 0
    // and 3.
    memcpy(buffer.Data() + start, text, length);
    offsets[offsets.Count() - 1] = uint16_t(start);
    changed = 1;
    return length;
}

// The pointer leads into the shared buffer, so do not keep it across a call that adds or clears
// patterns. An index past the end gives null.
const char* ConditionWithString::GetPattern(uint32_t i) const {
    return i < offsets.Count() ? buffer.Data() + offsets[i] : nullptr;
}

void ConditionWithString::ClearPatterns() {
    buffer.Free();
    offsets.Free();
    changed = 1;
}

// Read takes the parts back in this same order: byte count, bytes, offset count, 16-bit offsets,
// then the base field. Change both together.
void ConditionWithString::Write(Stream& stream, DataBaseVolume* target) {
    WriteU32(stream, buffer.Count());
    if (buffer.Count()) stream.Write(buffer.Data(), buffer.Count());
    WriteU32(stream, offsets.Count());
    for (uint16_t offset : offsets) WriteU16(stream, offset);
    TavrixField::Write(stream, target);
}

void ConditionWithString::Read(Stream& stream) {
    ClearPatterns();
    const uint32_t length = ReadU32(stream);
    if (length) {
        buffer.Grow(length);
        stream.Read(buffer.Data(), length, MustFill::Yes);
    }
    const uint32_t count = ReadU32(stream);
    if (count) {
        offsets.Grow(count);
        for (uint16_t& offset : offsets) offset = ReadU16(stream);
    }
    TavrixField::Read(stream);
    // Every text must start inside the buffer and end with a zero in it.
    const bool ends = length == 0 || buffer[length - 1] == 0;
    for (uint16_t offset : offsets) {
        if (!ends || offset >= length) {
            ClearPatterns();
            ThrowError(kErrCorrupted, 0);
        }
    }
}

void StringCondition::SetPattern(const char* text) {
    ClearPatterns();
    AddPattern(text);
}

void StringCondition::Write(Stream& stream, DataBaseVolume* target) {
    WriteU16(stream, mode);
    ConditionWithString::Write(stream, target);
}

void StringCondition::Read(Stream& stream) {
    mode = ReadU16(stream);
    ConditionWithString::Read(stream);
}

void StringCondition::PrepareUpper(const LanguageSpecificInfo* language) {
    if (!language) language = &DefaultLanguageInfo();
    // The upper-case copy is reused until the patterns change or another language is asked for. It
    // is as long as the buffer, zeros included, so the same offsets fit both.
    if (!changed && upperFor == language) return;
    upper.assign(buffer.Data() ? buffer.Data() : "", buffer.Count());
    if (!upper.empty()) language->ToUpper(upper.data(), uint32_t(upper.size()));
    upperFor = language;
    changed = 0;
}

// Copies the fixed start of a mask to out and answers its length, or -1 when there is no wildcard
// and out holds the whole word. "ab*c" gives "ab" and 2, "*x" gives an empty text and 0. The
// caller must give out room for the word and its zero.
int SplitAtWildcard(const char* word, char* out) {
    for (int i = 0;; ++i) {
        if (word[i] == '*' || word[i] == '?') {
            out[i] = 0;
            return i;
        }
        out[i] = word[i];
        if (!word[i]) return -1;
    }
}

// The comparisons are case-sensitive, so value and pattern must both be in upper case already, as
// MatchDocument arranges. A mode without a case here matches nothing.
bool StringCondition::Matches(uint16_t mode, const char* value, const char* pattern) {
    switch (mode) {
        case 0:
            return strcmp(value, pattern) == 0;
        case 1:
            return strstr(value, pattern) != nullptr;
        case 3:
            return strncmp(value, pattern, strlen(pattern)) == 0;
        case 4:
            return MatchMask(pattern, value);
        default:
            return false;
    }
}

int StringCondition::MatchDocument(DataBaseVolume* volume, Doc& document) {
    PrepareUpper(volume);
    for (uint16_t type : {uint16_t(kStringFieldType), uint16_t(kNumberFieldType)}) {
        // The walk ends at the first field of another type or number, so it relies on fields of
        // the same type and number standing next to each other.
        for (TavrixField* f = document.FindField(type, number); f && f->TypeCode() == type && f->FieldNumber() == number;
             f = document.NextField(f)) {
            char value[kMaxPattern + 2] = {};
            f->GetText(value, sizeof value);
            // The forced zero keeps strlen inside the array however much GetText filled.
            value[sizeof value - 1] = 0;
            (volume ? static_cast<const LanguageSpecificInfo*>(volume) : &DefaultLanguageInfo())
                ->ToUpper(value, uint32_t(strlen(value)));
            for (uint32_t i = 0; i < offsets.Count(); ++i)
                if (Matches(mode, value, UpperPattern(i))) return 1;
        }
    }
    return 0;
}

// --- Bounds ---

void BoundsCondition::Write(Stream& stream, DataBaseVolume* target) {
    WriteU32(stream, first);
    WriteU32(stream, second);
    WriteU16(stream, mode);
    TavrixField::Write(stream, target);
}

void BoundsCondition::Read(Stream& stream) {
    first = ReadU32(stream);
    second = ReadU32(stream);
    mode = ReadU16(stream);
    TavrixField::Read(stream);
}

// --- Dates ---

bool DateCondition::Selects(uint32_t date) const {
    const int a = ComparePackedDates(date, first), b = ComparePackedDates(date, second);
    switch (mode) {
        case 0:
            return a == 0;
        case 1:
            return a <= 0;
        case 2:
            return a >= 0;
        case 3:
            return a >= 0 && b <= 0;
        case 4:
            return a <= 0 || b >= 0;
        default:
            return false;
    }
}

int DateCondition::MatchDocument(DataBaseVolume*, Doc& document) {
    // Just the date field that FindField returns is tested; a document without one does not match.
    TavrixField* f = document.FindField(kDateFieldType, number);
    return f && Selects(f->GetValue()) ? 1 : 0;
}

// --- Document numbers ---

bool NumDocCondition::Selects(uint32_t n) const {
    switch (mode) {
        case 0:
            return n == first;
        case 1:
            return n <= first;
        case 2:
            return n >= second;
        case 3:
            return n >= first && n <= second;
        case 4:
            return n <= first || n >= second;
        default:
            return false;
    }
}

uint32_t NumDocCondition::EvaluateVolume(VolumeRecord& record, DocArray& result, uint16_t, DataBaseYield*) {
    // An unknown mode reports no flags, whereas a volume without a main key gives an exact, empty
    // result.
    if (mode > 4) return 0;
    MainKeyIndex* key = record.volume->GetMainKey();
    if (!key) return kExact;
    MainKeyReadLock lock(*key);
    const DocArray& present = key->PresentSet();
    if (mode == 0) {
        if (present.Contains(first)) result.Insert(first);
        return kExact;
    }
    DocArrayBatch batch(&result);
    for (int32_t i = 0; i < present.Count(); ++i) {
        const uint32_t n = present.GetAt(uint32_t(i));
        if (Selects(n)) {
            batch.Add(n);
        } else if (mode != 4 && n > first && (mode != 2 || n > second)) {
            if (mode == 1 || mode == 3) break;  // ascending: nothing after passes
        }
    }
    // Numbers still held in the batch must reach result before it is reported as exact.
    batch.Flush();
    return kExact;
}

int NumDocCondition::MatchDocument(DataBaseVolume*, Doc& document) { return Selects(document.Number()) ? 1 : 0; }

// --- Absent attributes ---

int EmptyCondition::MatchDocument(DataBaseVolume*, Doc& document) {
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f))
        if (f->FieldNumber() == number) return 0;
    return 1;
}
