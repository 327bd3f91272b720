// The structure walk of the PDF text reader: trailers, cross-reference
// tables, the page tree and content streams, all by scanning bytes.
#include <cstring>
#include <new>

#include "core/BufferedFile.h"
#include "core/Error.h"
#include "database/wordindex/WordsPositions.h"
#include "output/PdfFilters.h"
#include "output/PdfText.h"

namespace {

constexpr int64_t kNumberCap = int64_t(1) << 50;

bool IsBlank(int ch) { return ch == ' ' || ch == '\r' || ch == '\n'; }
bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }
// White space and the delimiters of PDF syntax.
bool EndsName(char ch) { return ch == 0 || ch == '\t' || ch == '\f' || IsBlank(ch) || strchr("/<>[](){}%", ch); }

}  // namespace

PdfReader::PdfReader(BufferedFile& file) : file(file), fileSize(file.Size()) {}

int PdfReader::ReadByte() {
    uint8_t byte;
    file.Read(&byte, 1, MustFill::Yes);
    return byte;
}

void PdfReader::StepBack() { file.Seek(file.Tell() - 1); }

void PdfReader::SeekTo(int64_t offset) {
    // An offset from the file that lies outside it is a read past the end.
    if (offset < 0 || offset > int64_t(fileSize)) ThrowError(kErrEof, 0, file.Name());
    file.Seek(uint32_t(offset));
}

void PdfReader::FindToken(const char* keyword) {
    const size_t length = strlen(keyword);
    size_t matched = 0;
    for (int count = 0;; ++count) {
        if (count == kWindow) throw kErrTypeNoKeyword;
        const int ch = ReadByte();
        // A byte that breaks the match starts it again, untested itself.
        if (ch == uint8_t(keyword[matched])) {
            if (++matched == length) return;
        } else {
            matched = 0;
        }
    }
}

bool PdfReader::TryFindToken(const char* keyword) {
    try {
        FindToken(keyword);
        return true;
    } catch (ErrType) {
        return false;
    } catch (const Error& error) {
        if (error.Code() != kErrEof) throw;
        return false;
    }
}

void PdfReader::SkipBlanks() {
    while (IsBlank(ReadByte())) {
    }
    StepBack();
}

void PdfReader::SkipToDigit() {
    while (!IsDigit(ReadByte())) {
    }
    StepBack();
}

int64_t PdfReader::ReadNumber() {
    int ch = ReadByte();
    if (!IsDigit(ch)) return -1;
    int64_t value = 0;
    for (; IsDigit(ch); ch = ReadByte())
        if (value < kNumberCap) value = value * 10 + (ch - '0');
    return value;
}

PdfRef PdfReader::ReadReference() {
    SkipBlanks();
    const int64_t number = ReadNumber();
    if (number < 0) return {};
    SkipBlanks();
    const int64_t generation = ReadNumber();
    if (generation < 0) return {};
    SkipBlanks();
    if (ReadByte() != 'R') return {};
    return {number, generation};
}

int64_t PdfReader::AddXrefOffset(int64_t offset) {
    if (offset <= 0) return 0;
    for (int i = 0; i < sectionCount; ++i)
        if (sections[i] == offset) return 0;
    if (sectionCount == kMaxSections) return 0;
    sections[sectionCount++] = offset;
    return offset;
}

PdfRef PdfReader::PopObject() {
    if (depth == 0) return {};
    --depth;
    state = frames[depth].state;
    return frames[depth].ref;
}

void PdfReader::ReadTrailer() {
    root = {};
    sectionCount = 0;
    SeekTo(fileSize >= 401 ? fileSize - 400 : 0);
    FindToken("trailer");
    for (;;) {
        const uint32_t at = file.Tell();
        if (TryFindToken("/Root")) {
            SkipToDigit();
            const int64_t number = ReadNumber();
            SkipToDigit();
            root = {number, ReadNumber()};
        }
        SeekTo(at);
        int64_t previous = 0;
        if (TryFindToken("/Prev")) {
            SkipToDigit();
            previous = ReadNumber();
        } else {
            SeekTo(at);
        }
        FindToken("startxref");
        SkipToDigit();
        const int64_t start = ReadNumber();
        int64_t first = AddXrefOffset(previous);
        if (!first)
            first = AddXrefOffset(start);
        else
            AddXrefOffset(start);
        if (!first) break;
        // On to that section's trailer: its first "t".
        SeekTo(first);
        while (ReadByte() != 't') {
        }
    }
    if (root.number < 0) throw kErrTypeNoRoot;
    depth = 0;
    state = kStart;
    frames[0] = Frame{};
}

void PdfReader::SkipEntry() {
    SkipBlanks();
    ReadNumber();
    SkipBlanks();
    ReadNumber();
    ReadByte();
}

int PdfReader::TypeTest(int64_t offset) {
    FindToken("/Type");
    char next[7];
    file.Read(next, sizeof next, MustFill::Yes);
    SeekTo(offset);
    // " /Pages" ends in "s" at the seventh byte; "/Pages" written straight
    // after "/Type" does not, and is taken for a page.
    return next[6] == 's' ? kNode : kPage;
}

int PdfReader::ReadXref(PdfRef ref) {
    Frame& top = frames[depth];
    if (top.offset != -1) {
        SeekTo(top.offset);
        state = top.state;
        return state;
    }
    for (int i = 0; i < sectionCount; ++i) {
        bool found;
        try {
            SeekTo(sections[i]);
            found = TryFindToken("xref");
        } catch (const Error& error) {
            if (error.Code() != kErrEof) throw;
            found = false;
        }
        if (!found) {
            if (i == sectionCount - 1) throw kErrTypeNoXref;
            continue;
        }
        for (;;) {
            SkipToDigit();
            const int64_t first = ReadNumber();
            SkipToDigit();
            const int64_t count = ReadNumber();
            if (first < 0 || count < 0) throw kErrTypeBadXref;
            if (ref.number < first || ref.number >= first + count) {
                // Each entry takes at least three bytes, so a damaged count
                // ends at the end of the file.
                for (int64_t k = 0; k < count; ++k) SkipEntry();
                SkipBlanks();
                if (ReadByte() == 't') break;
                StepBack();
                continue;
            }
            for (int64_t k = first; k < ref.number; ++k) SkipEntry();
            SkipToDigit();
            const int64_t offset = ReadNumber();
            SkipToDigit();
            const int64_t generation = ReadNumber();
            if (offset < 0 || generation < 0) throw kErrTypeBadXref;
            if (generation != ref.generation) return kStart;
            SeekTo(offset);
            top.offset = offset;
            switch (state) {
            case kRoot: state = kNode; break;
            case kNode: state = TypeTest(offset); break;
            case kPage: state = kContents; break;
            case kContents: state = kLength; break;
            default: state = kRoot; break;
            }
            top.state = state;
            return state;
        }
    }
    throw kErrTypeNoObject;
}

int PdfReader::PushFrame(PdfRef ref) {
    if (depth + 1 >= kMaxFrames) return 0;
    frames[++depth] = Frame{ref, 0, 0, -1};
    return 1;
}

PdfRef PdfReader::NextPageContents() {
    if (state == kRoot) {
        if (frames[0].taken) return {};
        FindToken("/Pages");
        frames[0].ref = root;
        frames[0].state = kRoot;
    } else if (state == kNode) {
        FindToken("/Kids");
        FindToken("[");
    } else {
        FindToken("/Contents");
    }
    Frame& top = frames[depth];
    for (int64_t k = 0; k < top.taken; ++k)
        if (ReadReference().number < 0) return PopObject();
    for (;;) {
        const PdfRef next = ReadReference();
        if (next.number < 0) break;
        ++top.taken;
        // A node or page met again (a cycle, or kids shared over and over)
        // and a tree deeper than the stack are damage. Content streams may
        // be shared by pages.
        if ((state == kRoot || state == kNode) && !visited.insert({next.number, next.generation}).second)
            throw kErrTypeDamaged;
        if (!PushFrame(next)) throw kErrTypeDamaged;
        return next;
    }
    return PopObject();
}

int PdfReader::ReadStream() {
    const uint32_t at = file.Tell();
    FindToken("/Length");
    SkipToDigit();
    int64_t length = ReadNumber();
    SkipBlanks();
    const int64_t generation = ReadNumber();
    if (generation != -1) {
        const PdfRef self = frames[depth].ref;
        if (!PushFrame({length, generation})) return 1;
        ReadXref({length, generation});
        FindToken("obj");
        SkipToDigit();
        length = ReadNumber();
        PopObject();
        ReadXref(self);
    }
    SeekTo(at);
    char name[31] = {};
    if (TryFindToken("/Filter")) {
        SkipBlanks();
        char bytes[30];
        file.Read(bytes, sizeof bytes, MustFill::Yes);
        // A name ends at white space or at a delimiter, as in
        // "/Filter/FlateDecode/Length 6 0 R" or "/Filter /FlateDecode>>".
        size_t n = 1;
        while (n < sizeof bytes && !EndsName(bytes[n])) ++n;
        memcpy(name, bytes, n);
    }
    SeekTo(at);
    FindToken("stream");
    SkipBlanks();
    // A length beyond the file is damage, never the size of a buffer.
    if (length > int64_t(fileSize - file.Tell())) throw kErrTypeDamaged;
    const uint32_t count = uint32_t(length);
    uint8_t* data = new (std::nothrow) uint8_t[size_t(count) + 1];
    if (!data) ThrowError(kErrNoMemory);
    stream.reset(data);
    file.Read(data, count, MustFill::Yes);
    data[count] = 0;
    streamLength = count;

    std::unique_ptr<Filter> decoder;
    if (!strcmp(name, "/FlateDecode"))
        decoder = std::make_unique<Deflate>(data, count);
    else if (!strcmp(name, "/LZWDecode"))
        decoder = std::make_unique<DeLZW>(data, count);
    else if (name[0]) {
        stream.reset();
        streamLength = 0;
        return 1;
    }
    if (decoder) {
        if (decoder->Decode()) throw kErrTypeDamaged;
        streamLength = decoder->TakeOutput(stream);
    }
    streamLength = uint32_t(strnlen(reinterpret_cast<const char*>(stream.get()), streamLength));
    return 0;
}

int ReadPdfText(const char* fileName, WordSink sink, void* user) {
    BufferedFile file(0x10000);
    // Only ever read.
    file.Open(fileName, 1);
    file.SetBuffered(1);
    char word[PdfText::kMaxWord + 1];
    uint32_t number = 0;
    try {
        PdfReader reader(file);
        reader.ReadTrailer();
        reader.ReadXref(reader.Root());
        for (;;) {
            const PdfRef next = reader.NextPageContents();
            if (next.number < 0) break;
            if (reader.ReadXref(next) != PdfReader::kContents) continue;
            if (reader.ReadStream() == 0) {
                PdfText text(reader.StreamText(), reader.StreamLength());
                while (text.Extract(word) == 1) {
                    for (char* p = word; *p; ++p)
                        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
                    sink(word, int32_t(++number), 0, 0, user);
                }
            }
            reader.ReadXref(reader.PopObject());
        }
    } catch (ErrType) {
        return 1;
    }
    return 0;
}

namespace {

// Saving a document indexes its attached PDF: a damaged LZW stream there must
// leave the file's words out, not fail the save or end the program (the
// decoder's error is no Error, so nothing above would show it).
int ReadPdfTextForIndex(const char* fileName, WordSink sink, void* user) {
    try {
        return ReadPdfText(fileName, sink, user);
    } catch (const UnpackError&) {
        return 1;
    }
}

}  // namespace

void RegisterPdfTextReader() { SetPdfTextReader(&ReadPdfTextForIndex); }
