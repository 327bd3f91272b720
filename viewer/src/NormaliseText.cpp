// Rewriting a paragraph's spaces and line breaks after its format word
// changed: right and centred lines lose the blanks at their ends, text that
// leaves the unformatted style joins its broken lines, soft line ends become
// what they stand for, and runs of blanks shrink to one.
#include <algorithm>
#include <vector>

#include "core/VirtualText.h"
#include "docmodel/DocObjText.h"
#include "viewer/ScrObjText.h"

namespace {

constexpr int kGone = -1;

bool Transparent(int b) { return b >= 0 && b <= 5; }

}  // namespace

std::vector<int> NormalisedBytes(const std::vector<uint8_t>& bytes, int from, int length, int oldWord,
                                 int newWord) {
    std::vector<int> out(bytes.begin(), bytes.end());
    const int n = int(out.size());
    from = std::clamp(from, 0, n);
    int end = std::clamp(from + std::max(0, length), from, n);
    // A range to the end works as if a line end closed it.
    const bool appended = end == n;
    if (appended) {
        out.push_back(10);
        end++;
    }
    const int align = newWord & kAlignMask;
    const bool unformatted = (newWord & kUnformattedParagraph) != 0;
    const bool wasUnformatted = (oldWord & kUnformattedParagraph) != 0;
    auto dropBlanksBefore = [&](int i) {
        for (int k = i - 1; k >= from; k--) {
            if (out[size_t(k)] == kGone || Transparent(out[size_t(k)])) continue;
            if (out[size_t(k)] != ' ') break;
            out[size_t(k)] = kGone;
        }
    };
    auto dropBlanksFrom = [&](int i) {
        for (int k = i; k < end; k++) {
            if (out[size_t(k)] == kGone || Transparent(out[size_t(k)])) continue;
            if (out[size_t(k)] != ' ') break;
            out[size_t(k)] = kGone;
        }
    };
    if (align == kAlignRightText)
        for (int i = from; i < end; i++)
            if (out[size_t(i)] == 10) dropBlanksBefore(i);
    if (align == kAlignCentreText) {
        dropBlanksFrom(from);
        for (int i = from; i < end; i++)
            if (out[size_t(i)] == 10) {
                dropBlanksBefore(i);
                dropBlanksFrom(i + 1);
            }
    }
    if (unformatted)
        for (int i = from; i < end; i++)
            if (out[size_t(i)] == 13) out[size_t(i)] = 10;
    bool lineStart = from == 0 || bytes[size_t(from - 1)] == 10;
    bool afterBlank = false;  // the previous character was a blank after a non-blank
    for (int i = from; i < end; i++) {
        int& b = out[size_t(i)];
        if (b == kGone || Transparent(b)) continue;
        const bool last = appended && i == end - 1;
        if (b == 9 && !lineStart && !unformatted) b = ' ';
        else if (b == 13) b = unformatted ? 10 : ' ';
        else if (b == 14) b = unformatted ? 10 : 9;
        else if (b == 10 && !last && wasUnformatted && !unformatted) {
            // A broken line of unformatted text goes on unless the next line
            // is indented.
            int next = i + 1;
            while (next < end && (out[size_t(next)] == kGone || Transparent(out[size_t(next)]))) next++;
            if (next < end && out[size_t(next)] != ' ' && !(appended && next == end - 1)) b = ' ';
        }
        if (b == ' ') {
            if (afterBlank && !wasUnformatted) {
                b = kGone;
                continue;
            }
            afterBlank = !lineStart;
            continue;
        }
        afterBlank = false;
        lineStart = b == 10;
    }
    if (appended) out.pop_back();
    return out;
}

int NormaliseText(DocObjText& paragraph, int from, int length, int oldWord) {
    const std::vector<uint8_t> bytes = paragraph.Bytes();
    const std::vector<int> out = NormalisedBytes(bytes, from, length, oldWord, paragraph.Style());
    bool changed = false;
    for (size_t i = 0; i < bytes.size() && !changed; i++) changed = out[i] != bytes[i];
    if (!changed) return 0;
    StringsUser& c = paragraph.Text();
    for (size_t i = bytes.size(); i-- > 0;) {
        if (out[i] == bytes[i]) continue;
        c.Seek(uint32_t(i));
        if (out[i] == kGone) {
            c.Erase(1);
            if (VMapText* running = c.Text(); running && running->marks) {
                const uint32_t at = c.Start() + uint32_t(i) + 1;
                for (gsPtr& mark : *running->marks)
                    if (mark.offset >= at) mark.offset--;
            }
        } else {
            c.PutChar(uint8_t(out[i]));
        }
    }
    return 1;
}
