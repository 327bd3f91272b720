// StringsText, the paged text holding a document's strings one after another, and the cursors over it:
// StringsUser owns one string, MapStringsUser reads and walks it with its markers and line ends.
#include "core/StringsText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/BoxBytes.h"
#include "core/Error.h"

namespace {

// Keeps many strings end to end in one paged text and moves cursors over them. A cursor knows the
// start and length of its string and an offset within it; because cursors on a text share that
// text's single position, ReSeek sets it anew before the bytes are touched. MapStringsUser reads,
// searches, walks and overwrites, while StringsUser also inserts and erases. The StringsUser
// objects of a text form a linked list that must follow the order of their bytes, since a change
// of length shifts the starts of those further down the list.
constexpr uint32_t kPiece = 4096;

bool IsLineEnd(uint8_t b) { return b == 10 || b == 13 || b == 14; }
// Bytes 0 and 4 open markup, 1 and 5 close it; just the openers count as markers.
bool IsMarkerByte(uint8_t b) { return b == 0 || b == 4; }
// The bytes that end a run of the walk.
bool IsMarkup(uint8_t b) { return b <= 5 || IsLineEnd(b); }

}  // namespace

// ---- byte helpers ----

uint32_t SpanNonBlank(const uint8_t* buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (buffer[i] == 0 || buffer[i] == '\t' || buffer[i] == ' ') return i;
    return n;
}

uint32_t SpanBlank(const uint8_t* buffer, uint32_t n) {
    uint32_t i = 0;
    while (i < n && (buffer[i] == 0 || buffer[i] == '\t' || buffer[i] == ' ')) i++;
    return i;
}

const uint8_t* FindMarkupByte(const uint8_t* buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (IsBoxByte(buffer[i])) return buffer + i;
    return buffer + n;
}

int MarkupState(const uint8_t* buffer, uint32_t n, int state) {
    // One bit per kind, not a depth: a single closing byte ends however many openings. The bytes
    // 0, 4, 1 take state 0 to 1, 3 and 2. A returned state can be passed in again to go on with
    // the next piece.
    for (uint32_t i = 0; i < n; i++) {
        switch (buffer[i]) {
        case 0: state |= 1; break;
        case 1: state &= ~1; break;
        case 4: state |= 2; break;
        case 5: state &= ~2; break;
        default: break;
        }
    }
    return state;
}

// ---- MapStringsUser ----

void MapStringsUser::ReSeek() {
    if (!text) ThrowError(kErrInternal);
    text->SeekAt(stringStart, stringLength);
    text->Seek(stringStart + offset);
}

void MapStringsUser::Seek(uint32_t p) {
    if (!text) ThrowError(kErrInternal);
    text->SeekAt(stringStart, stringLength);
    // An offset past the end is pulled back to the end, which keeps offset <= stringLength for the
    // subtractions elsewhere.
    offset = std::min(p, stringLength);
    text->Seek(stringStart + offset);
}

uint32_t MapStringsUser::Read(void* buffer, uint32_t n, MustFill mustFill) {
    uint32_t got = ReadDirect(buffer, n, mustFill);
    offset += got;
    return got;
}

// Leaves the cursor's offset alone; Read does the same and then advances it. With length 10,
// offset 8 and n 5, MustFill::Yes throws and otherwise 2 bytes are read.
uint32_t MapStringsUser::ReadDirect(void* buffer, uint32_t n, MustFill mustFill) {
    ReSeek();
    const uint32_t rest = stringLength - offset;
    if (n > rest) {
        if (mustFill == MustFill::Yes) ThrowError(kErrBounds);
        n = rest;
    }
    return text->Read(buffer, n, mustFill);
}

uint32_t MapStringsUser::Write(const void*, uint32_t) { ThrowError(kErrInternal); }

// Borrows the cursor's offset for the read and puts it back. The caller must keep from <= to <=
// stringLength; the text itself is left positioned after the range.
void MapStringsUser::ReadRange(uint32_t from, uint32_t to, uint8_t* out) {
    const uint32_t saved = offset;
    offset = from;
    ReSeek();
    text->Read(out, to - from, MustFill::Yes);
    offset = saved;
}

uint8_t MapStringsUser::GetChar() {
    if (offset >= stringLength) ThrowError(kErrBounds);
    ReSeek();
    uint8_t b = 0;
    text->Read(&b, 1, MustFill::Yes);
    offset++;
    return b;
}

// Overwrites one byte, so no length changes and no other string moves; InsertChar is the one that
// grows the string.
void MapStringsUser::PutChar(uint8_t b) {
    if (offset >= stringLength) ThrowError(kErrBounds);
    ReSeek();
    text->OverwriteByte(b);
    offset++;
}

// Counts line-end bytes, not lines: a CR LF pair gives 2.
uint32_t MapStringsUser::CountLines(uint32_t n) {
    n = std::min(n, stringLength);
    std::vector<uint8_t> bytes(n);
    if (n) ReadRange(0, n, bytes.data());
    return uint32_t(std::count_if(bytes.begin(), bytes.end(), IsLineEnd));
}

uint32_t MapStringsUser::CountStrings(uint32_t n) {
    n = std::min(n, stringLength);
    std::vector<uint8_t> bytes(n);
    if (n) ReadRange(0, n, bytes.data());
    return uint32_t(std::count_if(bytes.begin(), bytes.end(), IsMarkerByte));
}

int MapStringsUser::MarkupStateAt(uint32_t n) {
    n = std::min(n, stringLength);
    std::vector<uint8_t> bytes(n);
    if (n) ReadRange(0, n, bytes.data());
    return MarkupState(bytes.data(), n, 0);
}

void MapStringsUser::SeekLine(uint32_t k) {
    if (k == 0) {
        Seek(0);
        return;
    }
    std::vector<uint8_t> bytes(stringLength);
    if (stringLength) ReadRange(0, stringLength, bytes.data());
    for (uint32_t i = 0; i < stringLength; i++) {
        if (IsLineEnd(bytes[i]) && --k == 0) {
            Seek(i + 1);
            return;
        }
    }
    ThrowError(kErrInternal);
}

void MapStringsUser::SeekString(uint32_t k) {
    std::vector<uint8_t> bytes(stringLength);
    if (stringLength) ReadRange(0, stringLength, bytes.data());
    for (uint32_t i = 0; i < stringLength; i++) {
        // Numbers start at 0 here, like the argument ForEachString passes for an opener. Because
        // of the && k drops on marker bytes alone.
        if (IsMarkerByte(bytes[i]) && k-- == 0) {
            Seek(i + 1);
            return;
        }
    }
    ThrowError(kErrInternal);
}

// Stops on the line end, not behind it, and answers that byte, or 0 at limit. A cursor already
// past limit is moved back to it.
uint8_t MapStringsUser::SeekLineEnd(uint32_t limit, int passLF) {
    limit = std::min(limit, stringLength);
    const uint32_t from = std::min(offset, limit);
    std::vector<uint8_t> bytes(limit - from);
    if (limit > from) ReadRange(from, limit, bytes.data());
    for (uint32_t i = 0; i < bytes.size(); i++) {
        const uint8_t b = bytes[i];
        if (IsLineEnd(b) && !(passLF && b == 10)) {
            Seek(from + i);
            return b;
        }
    }
    Seek(limit);
    return 0;
}

// A forward search includes the byte under the cursor, so 0 means either found there or not found;
// the cursor's place tells which. A backward search starts at the byte before, so a hit answers at
// least 1.
uint32_t MapStringsUser::SeekChar(uint8_t b, int backward) {
    const uint32_t from = offset;
    if (!backward) {
        std::vector<uint8_t> bytes(stringLength - from);
        if (stringLength > from) ReadRange(from, stringLength, bytes.data());
        const auto hit = std::find(bytes.begin(), bytes.end(), b);
        if (hit == bytes.end()) {
            Seek(stringLength);
            return 0;
        }
        const uint32_t distance = uint32_t(hit - bytes.begin());
        Seek(from + distance);
        return distance;
    }
    std::vector<uint8_t> bytes(from);
    if (from) ReadRange(0, from, bytes.data());
    for (uint32_t i = from; i-- > 0;) {
        if (bytes[i] == b) {
            Seek(i);
            return from - i;
        }
    }
    Seek(0);
    return 0;
}

// set ends at its NUL and so cannot name byte 0; stopAtMarks adds 0 and 1. none should be a value
// the caller can tell from a hit.
uint8_t MapStringsUser::SeekToByteIn(const char* set, bool stopAtMarks, uint8_t none) {
    bool in[256] = {};
    for (const uint8_t* s = reinterpret_cast<const uint8_t*>(set); *s; s++) in[*s] = true;
    if (stopAtMarks) in[0] = in[1] = true;
    const uint32_t from = offset;
    std::vector<uint8_t> bytes(stringLength - from);
    if (stringLength > from) ReadRange(from, stringLength, bytes.data());
    for (uint32_t i = 0; i < bytes.size(); i++) {
        if (in[bytes[i]]) {
            Seek(from + i);
            return bytes[i];
        }
    }
    Seek(stringLength);
    return none;
}

// 0 is free to mean no hit, as set cannot contain it.
uint8_t MapStringsUser::CompareAt(const char* set) { return SeekToByteIn(set, false, 0); }

// Byte 0 can be a hit here, so no hit answers 255.
uint8_t MapStringsUser::SeekAnyOf(const char* set) { return SeekToByteIn(set, true, 255); }

namespace {

// The state of one text walk.
class Walk {
public:
    Walk(TextWalkCallback callback, TextWalkContext* context, gsTable* marks, uint32_t stringStart)
        : callback(callback), context(context), marks(marks), stringStart(stringStart) {}

    // Skips the marks before string offset pos.
    void StartAt(uint32_t pos) {
        // Marks carry offsets in the whole text and must be in rising order; adding stringStart
        // turns pos into such an offset.
        if (!marks) return;
        while (mark < marks->Count() && (*marks)[mark].offset < stringStart + pos) mark++;
    }

    // Reports the marks at pos (inRun: their values, else their indexes)
    // and p3/p4 there; answers nonzero when the callback stopped the walk.
    int ReportAt(uint32_t pos, bool inRun) {
        while (marks && mark < marks->Count() && (*marks)[mark].offset <= stringStart + pos) {
            const gsPtr& m = (*marks)[mark];
            // A mark is passed only after its callback lets the walk go on. Marks that lie before
            // pos are skipped without a call.
            if (m.offset == stringStart + pos && callback(nullptr, inRun ? m.value : mark, context, m.code)) return 1;
            mark++;
        }
        if (context && context->p3 == pos && callback(nullptr, 0, context, 3)) return 1;
        if (context && context->p4 == pos && callback(nullptr, 0, context, 4)) return 1;
        return 0;
    }

    // The next place inside (pos, end) where a run must be split, or end.
    uint32_t NextSplit(uint32_t pos, uint32_t end) const {
        // For a run from 10 to 20 with p3 at 12 and a mark at 15, successive calls answer 12, 15
        // and 20.
        uint32_t next = end;
        if (marks && mark < marks->Count()) {
            const uint32_t at = (*marks)[mark].offset - stringStart;
            if (at > pos && at < next) next = at;
        }
        if (context) {
            if (context->p3 > pos && context->p3 < next) next = context->p3;
            if (context->p4 > pos && context->p4 < next) next = context->p4;
        }
        return next;
    }

    // Delivers the run bytes[0, n) that starts at string offset pos; answers
    // the string offset where the callback stopped the walk, or pos + n.
    bool Run(const uint8_t* bytes, uint32_t pos, uint32_t n, uint32_t* stoppedAt) {
        const uint32_t end = pos + n;
        // Events at a position come before the text that starts there; those at the end of the run
        // are left to what follows it.
        if (ReportAt(pos, true)) {
            *stoppedAt = pos;
            return true;
        }
        while (pos < end) {
            const uint32_t next = NextSplit(pos, end);
            // The piece just delivered counts as consumed, so a stop resumes behind it.
            if (callback(bytes, next - pos, context, 0)) {
                *stoppedAt = next;
                return true;
            }
            bytes += next - pos;
            pos = next;
            if (pos < end && ReportAt(pos, true)) {
                *stoppedAt = pos;
                return true;
            }
        }
        return false;
    }

    TextWalkCallback callback;
    TextWalkContext* context;
    gsTable* marks;
    uint32_t stringStart;
    uint32_t mark = 0;  // index of the next mark to report
};

}  // namespace

// Answers 0 when the end is reached, 1 when the callback stopped the walk, or the line-end byte
// that was met. offset is left where the next call goes on; a negative limit means the whole
// string.
int MapStringsUser::ForEachString(TextWalkCallback callback, TextWalkContext* context, int32_t limit) {
    const uint32_t end = limit < 0 ? stringLength : std::min(uint32_t(limit), stringLength);
    uint32_t markers = CountStrings(offset);  // marker bytes before the cursor
    Walk walk(callback, context, text ? text->marks : nullptr, stringStart);
    walk.StartAt(offset);
    uint8_t buffer[kPiece];
    while (offset < end) {
        const uint32_t from = offset;
        const uint32_t got = std::min(end - from, kPiece);
        ReadRange(from, from + got, buffer);
        uint32_t i = 0;
        while (i < got) {
            uint32_t r = i;
            while (r < got && !IsMarkup(buffer[r])) r++;
            if (r > i) {
                uint32_t stoppedAt = 0;
                if (walk.Run(buffer + i, from + i, r - i, &stoppedAt)) {
                    offset = stoppedAt;
                    return 1;
                }
                i = r;
                if (i == got) break;
            }
            const uint8_t b = buffer[i];
            const uint32_t pos = from + i;
            if (walk.ReportAt(pos, false)) {
                offset = pos;
                return 1;
            }
            // Moved past the byte first, so after a line end or a stop the next walk does not meet
            // it again.
            offset = pos + 1;
            if (IsLineEnd(b)) return b;
            int event = -1;
            uint32_t argument = 0;
            switch (b) {
            // From the start of a string, the bytes 0, x, 1, 4, y, 5 give event 1 with 0, event 2
            // with 0, event 5 with 1 and event 6 with 1: a closer carries the number of the latest
            // opener.
            case 0: event = 1; argument = markers++; break;
            case 4: event = 5; argument = markers++; break;
            case 1: event = 2; argument = markers - 1; break;
            case 5: event = 6; argument = markers - 1; break;
            default: break;  // 2 and 3 end the run silently
            }
            if (event >= 0 && callback(nullptr, argument, context, event)) return 1;
            i++;
        }
        offset = from + got;
    }
    // A position at the very end lies in no run, so its events are reported here.
    if (end == stringLength && context && walk.ReportAt(end, true)) return 1;
    return 0;
}

void MapStringsUser::ForEachLine(const std::function<void(char*, uint32_t)>& callback) {
    ReSeek();
    // The strip works on the pages in place, from the cursor's page on.
    uint32_t left = stringLength - offset;
    uint32_t pg = text->page, o = text->offset;
    int64_t removed = 0;
    while (left && pg < text->PageCount()) {
        const uint32_t f = text->Fill(pg);
        const uint32_t take = std::min(left, f > o ? f - o : 0);
        if (take) {
            char* p = reinterpret_cast<char*>(text->PageData(pg));
            const uint32_t kept = StripControlBytes(p + o, take);
            if (kept != take) {
                // Closes the hole: with fill 100, o 10, take 50 and kept 47, the 40 bytes at 60
                // move to 57 and the fill becomes 97.
                memmove(p + o + kept, p + o + take, f - o - take);
                text->SetFill(pg, uint16_t(f - (take - kept)));
                text->size -= take - kept;
                text->modified = 1;
                removed += take - kept;
            }
            if (callback) {
                // Hands out the text between LFs, without the LF or a closing NUL. Empty lines are
                // left out, and a line that crosses a page comes in parts.
                for (uint32_t from = o; from < o + kept;) {
                    const void* lf = memchr(p + from, '\n', o + kept - from);
                    const uint32_t to = lf ? uint32_t(static_cast<const char*>(lf) - p) : o + kept;
                    if (to > from) callback(p + from, to - from);
                    from = to + 1;
                }
            }
            left -= take;
        }
        pg++;
        o = 0;
    }
    if (removed) {
        stringLength -= uint32_t(removed);
        LengthChanged(-removed);
    }
    // The page fills may have changed, so the text must find its page and offset anew.
    text->Rewind(stringStart + offset);
}

void MapStringsUser::CopyTo(Stream& stream) {
    uint8_t buffer[kPiece];
    for (uint32_t from = 0; from < stringLength;) {
        const uint32_t to = std::min(stringLength, from + kPiece);
        ReadRange(from, to, buffer);
        stream.Write(buffer, to - from);
        from = to;
    }
}

// This string keeps its bytes; the copy goes in at the other cursor, which does not advance.
void MapStringsUser::MoveTo(StringsUser& other, uint32_t n) {
    n = std::min(n, stringLength - offset);
    // A copy first: both strings may lie in one text, whose position the
    // insertion moves.
    std::vector<uint8_t> bytes(n);
    if (n) ReadRange(offset, offset + n, bytes.data());
    other.WriteDirect(bytes.data(), n);
}

int MapStringsUser::HashWords(WordAnchorRecord& record, uint32_t count, LanguageSpecificInfo* language) {
    ReSeek();
    const uint32_t at = stringStart + offset;
    uint32_t end = at;
    const int words = text->HashWords(record.hashes, count, language, &end);
    record.offset = offset;
    // end counts as the last byte: from 100 to 109 gives 10. The field has 16 bits, hence the cap.
    record.length = uint16_t(std::min<uint32_t>(end - at + 1, 0xFFFF));
    return words;
}

void MapStringsUser::SetLength(uint32_t n) {
    stringLength = n;
    offset = std::min(offset, n);
}

void MapStringsUser::InitFrom(VMapText& view, MapStringsUser& other) {
    VMapText* source = other.text;
    if (!source) ThrowError(kErrInternal);
    // The view reads pages only: the string's bytes must be unpacked first.
    const uint32_t at = source->Tell();
    source->SeekAt(other.stringStart, other.stringLength);
    source->Seek(at);
    view.pages = source->pages;
    view.marks = source->marks;
    view.size = source->size;
    view.position = view.offset = view.page = 0;
    text = &view;
    stringStart = other.stringStart;
    stringLength = other.stringLength;
    offset = 0;
}

// ---- StringsUser ----

StringsUser::StringsUser(StringsText* owner, uint32_t start, uint32_t length)
    : MapStringsUser(owner, std::min(start, owner->size), length) {
    LinkAfter(owner->last);
}

StringsUser::~StringsUser() {
    if (!GetStringsText()) return;
    try {
        // Erased while still linked, since the strings behind it are found through next.
        Clear();
    } catch (...) {
        // A destructor cannot report; the bytes then stay unowned and the
        // next save leaves them out.
    }
    Unlink();
}

StringsText* StringsUser::GetStringsText() const { return dynamic_cast<StringsText*>(text); }

void StringsUser::SetText(StringsText* owner) { text = owner; }

void StringsUser::LinkAfter(StringsUser* after) {
    StringsText* owner = GetStringsText();
    previous = after;
    next = after ? after->next : owner->first;
    (next ? next->previous : owner->last) = this;
    (after ? after->next : owner->first) = this;
}

void StringsUser::Unlink() {
    StringsText* owner = GetStringsText();
    if (!owner) return;
    // Without a previous and not first, the object is not in the list; first and last then stay as
    // they are.
    if (previous || owner->first == this) {
        (previous ? previous->next : owner->first) = next;
        (next ? next->previous : owner->last) = previous;
    }
    next = previous = nullptr;
}

void StringsUser::Relink(uint32_t length, StringsUser* after, int move) {
    SetLength(length);
    // Strings lie without gaps: after a string at 40 of length 10 this one starts at 50. Later
    // strings are not shifted here, so they need a Relink of their own.
    stringStart = after ? after->stringStart + after->stringLength : 0;
    if (move) {
        Unlink();
        LinkAfter(after);
    }
}

void StringsUser::Release() {
    // Comes before text is cleared, as Unlink finds the list through it. The bytes remain in the
    // text.
    Unlink();
    text = nullptr;
    stringStart = stringLength = offset = 0;
}

void StringsUser::ShiftFollowing(int64_t delta) {
    // Goes through 64 bits so that a negative delta works: start 100 and delta -30 give 70.
    for (StringsUser* c = next; c; c = c->next) c->stringStart = uint32_t(int64_t(c->stringStart) + delta);
}

void StringsUser::LengthChanged(int64_t delta) { ShiftFollowing(delta); }

uint32_t StringsUser::Insert(const void* buffer, uint32_t n, bool advance) {
    if (!n) return 0;
    ReSeek();
    // The text is written first, so if that throws, the length and the starts are unchanged.
    text->Write(buffer, n);
    stringLength += n;
    if (advance) offset += n;
    ShiftFollowing(n);
    return n;
}

uint32_t StringsUser::Write(const void* buffer, uint32_t n) { return Insert(buffer, n, true); }

uint32_t StringsUser::WriteDirect(const void* buffer, uint32_t n) { return Insert(buffer, n, false); }

void StringsUser::InsertChar(uint8_t b) {
    ReSeek();
    text->PutByte(b);
    stringLength++;
    offset++;
    ShiftFollowing(1);
}

void StringsUser::Erase(uint32_t n) {
    // Held to the rest of this string, so the next one is not eaten into.
    n = std::min(n, stringLength - offset);
    if (!n) return;
    ReSeek();
    text->Erase(n);
    stringLength -= n;
    ShiftFollowing(-int64_t(n));
}

void StringsUser::Clear() {
    offset = 0;
    Erase(stringLength);
}

// ---- StringsText ----

StringsText::~StringsText() {
    for (StringsUser* c = first; c;) {
        // Read before the links are cleared. The objects themselves are not deleted; with text
        // null their destructors do nothing to this text.
        StringsUser* next = c->next;
        c->next = c->previous = nullptr;
        c->text = nullptr;
        c->stringStart = c->stringLength = c->offset = 0;
        c = next;
    }
    first = last = nullptr;
}
