// Paragraphs as plain text, and the text cache of document objects.
#include "docmodel/TextLine.h"

#include <vector>

#include "core/VirtualText.h"
#include "database/app/DataBaseYield.h"
#include "docmodel/DocObjText.h"

// Turns a paragraph's stored text into lines of plain text, and keeps such a rendering attached to
// an object so that it can be read line by line. SaveRangeAsText walks the text through Callback,
// which gathers bytes in line; Layout then writes that line aligned and wrapped and empties it for
// the next one. RenderText has to run before LongestLine or NextLine, which read the cached text
// alone and do not render it themselves. A width of 0 becomes 1, so that wrapping has room for at
// least one byte a line.
TextLine::TextLine(Stream& output, uint16_t style, uint32_t width)
    : output(&output), style(style), width(width ? width : 1) {}

void TextLine::Put(const char* bytes, uint32_t n) {
    if (n) output->Write(bytes, n);
}

// Writes in pieces of up to 64 from a constant array, so 150 blanks go out as 64, 64 and 22.
void TextLine::WriteBlanks(uint32_t n) {
    static const char blanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (n) {
        const uint32_t take = n < sizeof blanks ? n : uint32_t(sizeof blanks);
        Put(blanks, take);
        n -= take;
    }
}

namespace {

bool IsGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Word {
    uint32_t start;
    uint32_t length;
};

}  // namespace

// Writes the gathered line and empties it on each path out, so the next paragraph line starts
// clean. An empty line still yields one CR LF.
void TextLine::Layout() {
    static const char kLineEnd[] = "\r\n";
    const uint16_t align = style & 3;
    if (width == kNoWrap) {
        Put(line.data(), uint32_t(line.size()));
        Put(kLineEnd, 2);
        line.clear();
        return;
    }
    // Preformatted text is padded in front but not wrapped: centred in a width of 10, 5 bytes get
    // 2 blanks, and a line longer than the width goes out whole.
    if (style & kPreformatted) {
        const uint32_t length = uint32_t(line.size());
        if (length < width) {
            if (align == kRight) WriteBlanks(width - length);
            else if (align == kCentre) WriteBlanks((width - length) / 2);
        }
        Put(line.data(), length);
        Put(kLineEnd, 2);
        line.clear();
        return;
    }

    // The first line keeps the leading blanks and has that much less room.
    uint32_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    WriteBlanks(lead);
    // With a width of 10 and 4 leading blanks the first line has room for 6. The minimum of 1
    // keeps the loop below moving, as a room of 0 would cut nothing off a word.
    uint32_t room = lead < width ? width - lead : 1;

    // Words are offsets into line, so line must stay unchanged until the last of them is written.
    // A run of gap bytes, tabs included, separates two words but is not kept.
    std::vector<Word> words;
    for (uint32_t i = lead; i < line.size();) {
        while (i < line.size() && IsGap(line[i])) ++i;
        const uint32_t start = i;
        while (i < line.size() && !IsGap(line[i])) ++i;
        if (i > start) words.push_back({start, i - start});
    }

    bool firstLine = true;
    size_t next = 0;
    while (next < words.size()) {
        // Words that fit; a word too long for an empty line is cut at the room.
        std::vector<Word> onLine;
        uint32_t used = 0;
        while (next < words.size()) {
            // A reference, because cutting a word shortens it in place. Its remainder stays at
            // next and opens the following line: 25 bytes at a room of 10 come out as 10, 10 and
            // 5.
            Word& w = words[next];
            const uint32_t need = onLine.empty() ? w.length : used + 1 + w.length;
            if (need <= room) {
                onLine.push_back(w);
                used = need;
                ++next;
            } else if (onLine.empty()) {
                // Cut at the line's room, so that no line is wider than the
                // width (table columns are sized by that).
                const uint32_t take = room;
                onLine.push_back({w.start, take});
                used = take;
                w.start += take;
                w.length -= take;
                break;
            } else {
                break;
            }
        }
        const bool last = next >= words.size();
        // Cannot wrap below zero, since used is at most room both for fitting words and for a cut
        // one.
        const uint32_t free = room - used;
        // Gaps: extra blanks after each word but the last.
        std::vector<uint32_t> extra(onLine.size(), 0);
        if (align == kRight) {
            WriteBlanks(free);
        } else if (align == kCentre) {
            WriteBlanks(free / 2);
        } else if (align == kJustify && !last && onLine.size() > 1 && free) {
            // On the first line the gap after the first word stays single,
            // and two words are not stretched at all.
            const size_t firstStretched = firstLine ? 1 : 0;
            const size_t gaps = onLine.size() - 1;
            // With two words on the first line, g would be 0 and the division below would fail;
            // this test keeps that case out.
            if (!(firstLine && onLine.size() <= 2)) {
                const uint32_t g = uint32_t(gaps - firstStretched);
                // Spreads free over g gaps by carrying the remainder along, starting at half of it
                // so the wider gaps are not all at one end. With free 5 and g 3, term starts at 1
                // and the gaps get 2, 1 and 2 extra blanks, 5 in all.
                uint32_t term = (free % g) / 2;
                for (size_t k = firstStretched; k < gaps; ++k) {
                    term += free;
                    extra[k] = term / g;
                    term %= g;
                }
            }
        }
        for (size_t k = 0; k < onLine.size(); ++k) {
            Put(line.data() + onLine[k].start, onLine[k].length);
            if (k + 1 < onLine.size()) WriteBlanks(1 + extra[k]);
        }
        // The last line's CR LF is written after the loop, which also serves a line without words.
        if (!last) Put(kLineEnd, 2);
        firstLine = false;
        room = width;
    }
    line.clear();
    Put(kLineEnd, 2);
}

// Event 0 delivers text to gather; event 4 answers 1, which ends the walk. Other events are
// ignored.
int TextLine::Callback(const uint8_t* bytes, uint32_t length, TextWalkContext* context, int event) {
    auto* maker = static_cast<TextLine*>(context);
    if (event == 0 && bytes) maker->Append(reinterpret_cast<const char*>(bytes), length);
    return event == 4 ? 1 : 0;
}

// ---- Paragraphs ----

void DocObjText::SaveAsText(Stream& output, uint32_t from, uint32_t /*to*/, uint32_t width, DataBaseYield* progress) {
    SaveRangeAsText(output, from, -1, width, progress);
}

void DocObjText::SaveRangeAsText(Stream& output, uint32_t from, int32_t limit, uint32_t width,
                                 DataBaseYield* progress) {
    TextLine maker(output, style, width);
    // Positions count from 1, so 0 and 1 both mean the text's beginning.
    text.Seek(from ? from - 1 : 0);
    uint32_t walked = text.Tell();
    for (;;) {
        const int stop = text.ForEachString(&TextLine::Callback, &maker, limit);
        if (progress) progress->Progress(text.Tell() - walked, 0, 0);
        walked = text.Tell();
        if (stop == '\n') maker.Layout();
        else if (stop == '\r') maker.Append(' ');
        else if (stop == 14) maker.Append('\t');
        else break;  // the string's end, or a mark of code 4
    }
    // Runs even when nothing was gathered, so an empty text gives one empty line, and so does the
    // end of a text whose last byte is a line feed.
    maker.Layout();
}

// ---- The text cache of an object ----

namespace {

class ObjectText final : public AttachedObject {
public:
    VirtualText text;
};

// Null when nothing is attached or when the attached object is of another kind.
ObjectText* CacheOf(const DocObject& object) { return dynamic_cast<ObjectText*>(object.Attached()); }

}  // namespace

void DocObject::RenderText(uint32_t width, uint32_t a, uint32_t b) {
    ObjectText* cache = CacheOf(*this);
    if (cache) {
        cache->text.Clear();
    } else {
        auto made = std::make_unique<ObjectText>();
        // Taken before the move, which leaves made empty.
        cache = made.get();
        SetAttached(std::move(made));
    }
    SaveAsText(cache->text, a, b, width, nullptr);
}

void DocObject::DropText() {
    // The test leaves an attached object of another kind in place.
    if (CacheOf(*this)) DropAttached();
}

uint32_t DocObject::LongestLine() {
    ObjectText* cache = CacheOf(*this);
    if (!cache) return 0;
    uint32_t longest = 0;
    for (int32_t position = 0; position >= 0;) {
        const uint32_t length = NextLine(nullptr, position);
        if (length > longest) longest = length;
    }
    return longest;
}

// Reads the line at position, copies it to output if there is one, and answers its length without
// the line end. Position moves to the next line, or to -1 at the text's end: for "ab\r\ncd\r\n"
// the calls answer 2 with position 4, then 2 with -1, and no empty line follows.
uint32_t DocObject::NextLine(Stream* output, int32_t& position) {
    ObjectText* cache = CacheOf(*this);
    if (!cache || position < 0 || uint32_t(position) >= cache->text.Size()) {
        position = -1;
        return 0;
    }
    VirtualText& t = cache->text;
    const uint32_t size = t.Size();
    t.Seek(uint32_t(position));
    uint32_t length = 0;
    uint8_t b = 0;
    while (t.Tell() < size) {
        b = t.ReadByte();
        if (b == '\r' || b == '\n') break;
        ++length;
        if (output) output->Write(&b, 1);
    }
    if (b == '\r') {
        // CR bytes are passed over, then one LF.
        while (t.Tell() < size) {
            b = t.ReadByte();
            if (b != '\r') {
                // The byte belongs to the next line, so it is put back.
                if (b != '\n') t.Seek(t.Tell() - 1);
                break;
            }
        }
    }
    position = t.Tell() < size ? int32_t(t.Tell()) : -1;
    return length;
}
