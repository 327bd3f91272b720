// Reading and writing the binary dialog template layout of dlgtemplate.h.

#include "platform/dlgtemplate.h"

#include "platform/byteorder.h"

namespace platform {

namespace {

// Turns a packed little byte stream into a DialogTemplate and back, with parser and writer going
// through the fields in the same order, so a change to one needs the same change in the other. The
// reader keeps a position and a sticky failure flag: after one read runs past the end, later reads
// give zeros or empty values, which lets the parser check for failure once per item and once at
// the end. The Put helpers append to a byte vector and mirror the reader's methods.
class Reader {
public:
    Reader(const void* data, size_t size) : p_(static_cast<const BYTE*>(data)), size_(size) {}

    bool ok() const { return ok_; }
    size_t offset() const { return at_; }

    WORD Word() {
        if (!Need(2)) return 0;
        WORD w = byte_order::Get16(p_ + at_);
        at_ += 2;
        return w;
    }
    // The low half is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    DWORD Dword() {
        DWORD lo = Word();
        return lo | DWORD(Word()) << 16;
    }
    int16_t Short() { return int16_t(Word()); }

    // Ends at a zero unit, which is consumed but not stored. A failed read also gives 0, so text
    // without a terminator stops at the end of the data with ok_ false.
    std::u16string Text() {
        std::u16string s;
        while (ok_) {
            WORD c = Word();
            if (!c) break;
            s += char16_t(c);
        }
        return s;
    }
    // The first word picks the form: 0 is an empty name, 0xFFFF announces an ordinal in the next
    // word, and anything else is already the first character of a text.
    TemplateName Name() {
        TemplateName n;
        WORD first = Word();
        if (first == 0xFFFF) {
            n.isOrdinal = true;
            n.ordinal = Word();
        } else if (first) {
            n.text = char16_t(first);
            n.text += Text();
        }
        return n;
    }
    std::vector<BYTE> Bytes(size_t n) {
        if (!Need(n)) return {};
        std::vector<BYTE> v(p_ + at_, p_ + at_ + n);
        at_ += n;
        return v;
    }
    // Rounds the offset from the start of the data, not the address, up to a multiple of 4: 22
    // becomes 24, and 24 stays.
    void AlignDword() {
        size_t aligned = (at_ + 3) & ~size_t(3);
        if (Need(aligned - at_)) at_ = aligned;
    }
    void Fail() { ok_ = false; }

private:
    // at_ never passes size_, so the subtraction cannot wrap around, as at_ + n could for a large
    // n.
    bool Need(size_t n) {
        if (ok_ && size_ - at_ >= n) return true;
        ok_ = false;
        return false;
    }

    const BYTE* p_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

void PutWord(std::vector<BYTE>& out, WORD w) {
    out.push_back(BYTE(w));
    out.push_back(BYTE(w >> 8));
}
void PutDword(std::vector<BYTE>& out, DWORD d) {
    PutWord(out, WORD(d));
    PutWord(out, WORD(d >> 16));
}
void PutText(std::vector<BYTE>& out, const std::u16string& s) {
    for (char16_t c : s) PutWord(out, WORD(c));
    PutWord(out, 0);
}
void PutName(std::vector<BYTE>& out, const TemplateName& n) {
    if (n.isOrdinal) {
        PutWord(out, 0xFFFF);
        PutWord(out, n.ordinal);
    } else {
        PutText(out, n.text);
    }
}

}  // namespace

// Fills a local template and moves it to out only at the end, so out is untouched on failure.
// Bytes after the last item are ignored.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out) {
    Reader r(data, size);
    DialogTemplate d;
    d.style = r.Dword();
    d.exStyle = r.Dword();
    WORD count = r.Word();
    d.x = r.Short();
    d.y = r.Short();
    d.cx = r.Short();
    d.cy = r.Short();
    d.menu = r.Name();
    d.windowClass = r.Name();
    d.caption = r.Text();
    if (d.style & kDialogSetFontStyle) {
        d.pointSize = r.Word();
        d.faceName = r.Text();
    }
    // Testing ok() here ends the loop at the first broken item, however large the count claims to
    // be.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        DialogItemTemplate item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Word();
        item.windowClass = r.Name();
        item.title = r.Name();
        // The size word counts itself: 6 means 4 bytes of data follow, 0 means none, and 1 is
        // impossible and rejected.
        WORD extra = r.Word();
        if (extra == 1)
            r.Fail();
        else if (extra)
            item.creationData = r.Bytes(extra - 2);
        d.items.push_back(std::move(item));
    }
    if (!r.ok()) return false;
    out = std::move(d);
    return true;
}

std::vector<BYTE> WriteDialogTemplate(const DialogTemplate& d) {
    std::vector<BYTE> out;
    PutDword(out, d.style);
    PutDword(out, d.exStyle);
    PutWord(out, WORD(d.items.size()));
    PutWord(out, WORD(d.x));
    PutWord(out, WORD(d.y));
    PutWord(out, WORD(d.cx));
    PutWord(out, WORD(d.cy));
    PutName(out, d.menu);
    PutName(out, d.windowClass);
    PutText(out, d.caption);
    if (d.style & kDialogSetFontStyle) {
        PutWord(out, d.pointSize);
        PutText(out, d.faceName);
    }
    // Padding goes before each item and not after the last one, matching AlignDword in the parser.
    for (const DialogItemTemplate& item : d.items) {
        while (out.size() % 4) out.push_back(0);
        PutDword(out, item.style);
        PutDword(out, item.exStyle);
        PutWord(out, WORD(item.x));
        PutWord(out, WORD(item.y));
        PutWord(out, WORD(item.cx));
        PutWord(out, WORD(item.cy));
        PutWord(out, item.id);
        PutName(out, item.windowClass);
        PutName(out, item.title);
        if (item.creationData.empty()) {
            PutWord(out, 0);
        } else {
            PutWord(out, WORD(item.creationData.size() + 2));
            out.insert(out.end(), item.creationData.begin(), item.creationData.end());
        }
    }
    return out;
}

}  // namespace platform
