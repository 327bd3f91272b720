// The RTF control words the writers emit and the reader knows: 101 words
// numbered by their place in one block, a lookup from a word to its number
// through one chain per first letter, and the reader's action per word.
//
// One thread.
#pragma once

#include <cstdint>

// Numbers of the words the writers use.
enum RtfWord : int {
    kRtfRtf = 0, kRtfAnsi = 1, kRtfTab = 2, kRtfPar = 5, kRtfPard = 6, kRtfPlain = 7, kRtfFonttbl = 8,
    kRtfF = 9, kRtfFnil = 10, kRtfFmodern = 13, kRtfFs = 18, kRtfB = 19, kRtfI = 20, kRtfUl = 21,
    kRtfStrike = 22, kRtfDn = 23, kRtfUp = 24, kRtfStylesheet = 25, kRtfS = 26, kRtfV = 27, kRtfRquote = 28,
    kRtfLquote = 29, kRtfPict = 31, kRtfPicbmp = 34, kRtfWmetafile = 44, kRtfPichgoal = 45, kRtfPicwgoal = 46,
    kRtfQl = 49, kRtfQr = 50, kRtfQc = 51, kRtfQj = 52, kRtfFi = 53, kRtfLang = 54, kRtfField = 57,
    kRtfFldinst = 58, kRtfFldrslt = 59, kRtfIntbl = 60, kRtfRow = 61, kRtfCell = 62, kRtfCellx = 63,
    kRtfTrleft = 66, kRtfTrgaph = 67, kRtfTrowd = 68, kRtfClbrdrt = 69, kRtfClbrdrl = 70, kRtfClbrdrb = 71,
    kRtfClbrdrr = 72, kRtfBrdrs = 77, kRtfBrdrw = 78, kRtfColortbl = 79, kRtfCf = 81, kRtfRed = 82,
    kRtfGreen = 83, kRtfBlue = 84, kRtfPich = 90, kRtfPicw = 91, kRtfBkmkstart = 99, kRtfBkmkend = 100,
};

class RtfControlWords {
public:
    static constexpr int kCount = 101;

    // Links every word into the chain of its first letter (at the chain's
    // head, in list order). Runs once; later calls do nothing. Find and
    // Name build the table when nobody did.
    static void Build();
    // The word of number. Errors: 600 outside 0..100.
    static const char* Name(int number);
    // The number of word: exact and case-sensitive; -1 for an empty word, a
    // first byte outside a-z, or no match.
    static int Find(const char* word);
};

// The reader's action for each word, parallel to the word list. The reader
// fills the handlers; until it does they are null.
class RTFiterator;
using RtfWordHandler = void (*)(RTFiterator& reader, int32_t parameter, int hasParameter);

enum class RtfActionKind : uint8_t {
    kHandler,    // a routine (handler), possibly shared
    kLiteral,    // the word stands for a character
    kIgnored,    // the reader does nothing
    kSkipGroup,  // the whole group is skipped
};

struct RtfReaderAction {
    RtfActionKind kind;
    char literal;            // for kLiteral
    RtfWordHandler handler;  // for kHandler and kSkipGroup; null until the reader sets it
};

// Writable so that the reader can set its handlers at start-up.
RtfReaderAction* RtfReaderActions();
