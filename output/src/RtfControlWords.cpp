// RtfControlWords: the RTF control words the writers emit and the reader knows, numbered by their place, with
// lookup by name and the reader's action table.
#include "RtfControlWords.h"

#include <cstring>
#include <initializer_list>

#include "core/Error.h"

namespace rtf_words {

// The words in their numbered order, each ended by a NUL.
constexpr char kWords[] =
    "rtf\0ansi\0tab\0emdash\0endash\0par\0pard\0plain\0fonttbl\0f\0fnil\0froman\0fswiss\0fmodern\0fscript\0"
    "fdecor\0ftech\0fbidi\0fs\0b\0i\0ul\0strike\0dn\0up\0stylesheet\0s\0v\0rquote\0lquote\0info\0pict\0"
    "result\0footnote\0picbmp\0emfblip\0pngblip\0jpegblip\0shppict\0nonshppict\0macpict\0pmmetafile\0"
    "dibitmap\0wbitmap\0wmetafile\0pichgoal\0picwgoal\0picscalex\0picscaley\0ql\0qr\0qc\0qj\0fi\0lang\0"
    "ldblquote\0rdblquote\0field\0fldinst\0fldrslt\0intbl\0row\0cell\0cellx\0clmgf\0clmrg\0trleft\0trgaph\0"
    "trowd\0clbrdrt\0clbrdrl\0clbrdrb\0clbrdrr\0trbrdrt\0trbrdrl\0trbrdrb\0trbrdrr\0brdrs\0brdrw\0colortbl\0"
    "cb\0cf\0red\0green\0blue\0bnone\0inone\0ulnone\0strikenone\0line\0pich\0picw\0caps\0u\0shp\0shpinst\0"
    "shptxt\0dptxbxtext\0hlinkbase\0bkmkstart\0bkmkend\0";

// Index over kWords by word number. next links the words that share a first letter and ends at -1:
// for 'l' the chain runs 89, 55, 54, 29, which is line, ldblquote, lang, lquote.
struct Table {
    bool built = false;
    uint16_t offset[RtfControlWords::kCount] = {};
    int16_t next[RtfControlWords::kCount] = {};
    int16_t heads[26] = {};
};

Table& Words() {
    static Table table;
    return table;
}

using K = RtfActionKind;
RtfReaderAction gActions[RtfControlWords::kCount];

// Needs a finished index, since it looks its words up with Find. Each word named here must also be
// in kWords, because the -1 for an unknown word is no valid index.
void FillActions() {
    for (RtfReaderAction& a : gActions) a = {K::kHandler, 0, nullptr};
    for (const char* w : {"ansi", "fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi", "fs",
                          "nonshppict", "lang", "fldinst", "cb", "pich", "picw", "hlinkbase", "bkmkstart",
                          "bkmkend"})
        gActions[RtfControlWords::Find(w)].kind = K::kIgnored;
    for (const char* w : {"info", "emfblip", "pngblip", "jpegblip", "shppict", "macpict", "pmmetafile", "dibitmap",
                          "wbitmap"})
        gActions[RtfControlWords::Find(w)].kind = K::kSkipGroup;
    gActions[RtfControlWords::Find("rquote")] = {K::kLiteral, '\'', nullptr};
    gActions[RtfControlWords::Find("lquote")] = {K::kLiteral, '`', nullptr};
    gActions[RtfControlWords::Find("ldblquote")] = {K::kLiteral, '"', nullptr};
    gActions[RtfControlWords::Find("rdblquote")] = {K::kLiteral, '"', nullptr};
}

}  // namespace rtf_words
using namespace rtf_words;

void RtfControlWords::Build() {
    Table& t = Words();
    if (t.built) return;
    // 0 is the number of the first word, so an empty chain has to be marked with -1.
    for (int16_t& h : t.heads) h = -1;
    uint32_t at = 0;
    for (int n = 0; n < kCount; ++n) {
        t.offset[n] = uint16_t(at);
        // Each word in the list starts with a lower-case letter, which keeps this within 0 to 25.
        const int letter = kWords[at] - 'a';
        t.next[n] = t.heads[letter];
        t.heads[letter] = int16_t(n);
        // Steps over the word and its NUL: rtf starts at 0, ansi at 4, tab at 9.
        at += uint32_t(std::strlen(kWords + at)) + 1;
    }
    // Set before FillActions, which calls Find and through it Build again; otherwise the two would
    // call each other without end.
    t.built = true;
    FillActions();
}

// The result points into the static word block, so the caller must not free it.
const char* RtfControlWords::Name(int number) {
    if (number < 0 || number >= kCount) ThrowError(kErrInternal, number);
    Build();
    return kWords + Words().offset[number];
}

int RtfControlWords::Find(const char* word) {
    // Null gives -1 as well. The letter test also keeps the index into heads within its 26
    // entries.
    if (!word || word[0] < 'a' || word[0] > 'z') return -1;
    Build();
    const Table& t = Words();
    for (int n = t.heads[word[0] - 'a']; n >= 0; n = t.next[n])
        if (std::strcmp(kWords + t.offset[n], word) == 0) return n;
    return -1;
}

RtfReaderAction* RtfReaderActions() {
    // The defaults must be in place before the caller sets handlers. They are filled only once, so
    // later calls leave those handlers alone.
    RtfControlWords::Build();
    return gActions;
}
