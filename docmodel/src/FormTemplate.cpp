// Reading templates: cursors, words, field references and commands.
#include "docmodel/FormTemplate.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"

namespace {

// Parses template text through a cursor that throws kErrBounds when read past its end, so the
// loops here test AtEnd before each Peek or Get. Words, tokens, field references and commands stop
// at their own delimiters and leave the cursor there, except that a word or token also takes the
// newline that ends it. ParagraphOutput is the writing side: it appends to a paragraph's text,
// writes a byte at a given position or cuts the tail off.
constexpr char kWordEnds[] = "\\%<>{}\n";
constexpr char kTokenEnds[] = "\\%<>{} \n";
constexpr char kStructural[] = "<>{}\n\\";
constexpr char kCommandEnds[] = " <>{}\n";
constexpr uint32_t kMaxCommandWord = 255;
constexpr uint32_t kMaxName = 255;

// Lookup returns the index here plus one, so text gives 1 and autotext 2; moving an entry changes
// its code.
const char* const kCommands[] = {"text",   "autotext", "contens",    "form",       "script",
                                 "fulltext", "nofulltext", "list",   "listauto",   "edit",
                                 "noweight", "topoint",  "sort",      "group",      "fill",
                                 "scripttext", "listscript", "popup", "check"};

// strchr also finds the closing zero of the set, so without the first test a zero byte would count
// as a delimiter.
bool In(const char* set, uint8_t b) { return b != 0 && strchr(set, b) != nullptr; }

std::string ReadUpTo(FormCursor& cursor, const char* ends, bool cut) {
    FormReader::SkipBlanks(cursor);
    std::string text;
    while (!cursor.AtEnd() && !In(ends, cursor.Peek())) text += char(cursor.Get());
    if (!cursor.AtEnd() && cursor.Peek() == '\n') cursor.Get();
    // Only words need this: they may hold blanks, while a token already stops at the first one.
    if (cut)
        while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool IsNameChar(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_'; }

int CompareNoCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        const int x = tolower(uint8_t(a[i]));
        const int y = (uint8_t(b[i]) < 128) ? tolower(uint8_t(b[i])) : uint8_t(b[i]);
        if (x != y) return x - y;
    }
    // A prefix sorts first: "form" against "formx" gives -1.
    return (a[i] ? 1 : 0) - (i < b.size() ? 1 : 0);
}

}  // namespace

uint8_t FormCursor::Peek() const {
    if (pos >= size) ThrowError(kErrBounds, int32_t(pos));
    return data[pos];
}

uint8_t FormCursor::Get() {
    if (pos >= size) ThrowError(kErrBounds, int32_t(pos));
    return data[pos++];
}

// Returns the byte found without consuming it. With marks set, bytes 0 and 1 stop the search too,
// so a result of 0 is a find and only -1 means the end.
int FormCursor::SeekAnyOf(const char* set, bool marks) {
    while (pos < size) {
        const uint8_t b = data[pos];
        if (In(set, b) || (marks && (b == 0 || b == 1))) return b;
        ++pos;
    }
    return -1;
}

void FormReader::SkipBlanks(FormCursor& cursor) {
    while (!cursor.AtEnd() && cursor.Peek() == ' ') cursor.Get();
}

std::string FormReader::ReadWord(FormCursor& cursor) { return ReadUpTo(cursor, kWordEnds, true); }

std::string FormReader::ReadToken(FormCursor& cursor) { return ReadUpTo(cursor, kTokenEnds, false); }

void FormReader::SkipToDelimiter(FormCursor& cursor) {
    // Only a newline is consumed; the other structural characters stay for the caller to act on.
    if (cursor.SeekAnyOf(kStructural, false) == '\n') cursor.Get();
}

// The first byte is taken without checking what it is, so the cursor must stand on the opening
// character. "%12(abc)" returns 12 with the cursor behind the parenthesis; "%abc" returns 0 and
// puts abc in name.
uint32_t FormReader::ReadFieldRef(FormCursor& cursor, std::string* name) {
    if (name) name->clear();
    if (cursor.AtEnd() || cursor.Peek() == '\n') return 0;
    cursor.Get();
    while (!cursor.AtEnd() && (cursor.Peek() == ' ' || cursor.Peek() == '%')) cursor.Get();
    if (cursor.AtEnd() || cursor.Peek() == '\n') return 0;
    uint32_t number = 0;
    while (!cursor.AtEnd() && cursor.Peek() >= '0' && cursor.Peek() <= '9') {
        // Capping at every digit keeps the product within 32 bits: the largest step is 16777215 *
        // 10 + 9.
        number = std::min<uint32_t>(number * 10 + uint32_t(cursor.Get() - '0'), 0xFFFFFF);
    }
    if (!cursor.AtEnd() && cursor.Peek() == '(') {
        while (!cursor.AtEnd() && cursor.Get() != ')') {
        }
        return number;
    }
    if (number == 0) {
        std::string word;
        while (!cursor.AtEnd() && IsNameChar(cursor.Peek())) {
            const char c = char(cursor.Get());
            // A longer name is still read to its end, so its tail is not taken for template text.
            if (word.size() < kMaxName) word += c;
        }
        if (name) *name = word;
    }
    return number;
}

// The word is consumed even when it names no command; the cursor is left on the character that
// ended it.
uint32_t FormCommand::Lookup(FormCursor& cursor) {
    if (cursor.Get() != '\\') return kCmdNone;
    std::string word;
    bool tooLong = false;
    while (!cursor.AtEnd() && !In(kCommandEnds, cursor.Peek())) {
        const char c = char(cursor.Get());
        if (word.size() < kMaxCommandWord) {
            word += c;
        } else {
            tooLong = true;
        }
    }
    if (tooLong || word.empty()) return kCmdNone;
    for (uint32_t i = 0; i < sizeof kCommands / sizeof kCommands[0]; ++i)
        if (CompareNoCase(kCommands[i], word) == 0) return i + 1;
    return kCmdNone;
}

uint32_t FormCommand::Option(FormCursor& cursor) {
    const uint32_t at = cursor.Tell();
    FormReader::SkipBlanks(cursor);
    if (!cursor.AtEnd() && cursor.Peek() == '\\') {
        const uint32_t code = Lookup(cursor);
        if (code == kCmdEdit || code == kCmdNoWeight || code == kCmdToPoint || code == kCmdSort || code == kCmdFill)
            return code;
    }
    // Anything but the five options is put back, blanks included, so the caller can read it as
    // ordinary template content.
    cursor.Seek(at);
    return kCmdNone;
}

GroupSet::Entry& GroupSet::Of(uint32_t attribute) {
    auto it = std::lower_bound(entries.begin(), entries.end(), attribute,
                               [](const Entry& e, uint32_t a) { return e.attribute < a; });
    // Inserting at the lower bound keeps entries sorted by attribute, which the search above
    // relies on.
    if (it == entries.end() || it->attribute != attribute) it = entries.insert(it, Entry{attribute, kNotStarted, nullptr});
    return *it;
}

void ParagraphOutput::Write(const void* bytes, uint32_t n) {
    if (!n) return;
    StringsUser& text = paragraph.Text();
    text.Seek(text.Length());
    text.Write(bytes, n);
}

void ParagraphOutput::InsertByte(uint32_t position, uint8_t b) {
    StringsUser& text = paragraph.Text();
    text.Seek(position);
    text.Write(&b, 1);
    text.Seek(text.Length());
}

void ParagraphOutput::EraseFrom(uint32_t position) {
    StringsUser& text = paragraph.Text();
    // Without this test the unsigned subtraction below would wrap for a position past the end.
    if (position >= text.Length()) return;
    text.Seek(position);
    text.Erase(text.Length() - position);
}
