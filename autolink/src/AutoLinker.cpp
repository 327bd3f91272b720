// AutoLinker: the engine's method table and its walk over a document's paragraphs, region by region between
// existing links, plus DeleteLinks and UpdatePositions.
#include "autolink/AutoLinker.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Method.h"
#include "MethodKinds.h"
#include "References.h"
#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/Doc.h"
#include "database/fields/FieldTypes.h"
#include "docmodel/DocObjText.h"
#include "docmodel/DocTextField.h"

namespace {

// A relative name, resolved at each opening: the log follows the working folder if that changes
// during a pass.
constexpr char kLogName[] = "autolink.log";

// The log texts are Windows-1251.
constexpr char kHeader[] =
    "***************************\n\xCF\xF0\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 \xF1\xE2\xFF\xE7\xE5\xE9\n";
// Used as a format with one %d, which the destructor fills with the pass total.
constexpr char kFooter[] =
    "****************\n\xC2\xD1\xC5\xC3\xCE \xCF\xD0\xCE\xD1\xD2\xC0\xC2\xCB\xC5\xCD\xCE %d "
    "\xD1\xC2\xDF\xC7\xC5\xC9\n*****************\n";
constexpr char kCount[] = "    \xEF\xF0\xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE %d \xF1\xE2\xFF\xE7\xE5\xE9\n";
#define BROKEN "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2 \xEA\xF0\xE8\xE2\xEE\xE9"
constexpr char kBroken1[] = BROKEN "_1\n";
constexpr char kBroken2[] = BROKEN "_2\n";
constexpr char kBroken3[] = BROKEN "_3\n";
constexpr char kBroken4[] = BROKEN "_4()MARKERS\n";
constexpr char kBroken6[] = BROKEN "___6\n";
#undef BROKEN

// The low byte is the same for engine links and others: 0x3003 & 0xFF is 3 and 0x3005 & 0xFF is 5.
// IsLink therefore accepts both origins.
uint8_t KindByte(const DocMarker& marker) { return uint8_t(marker.kind & 0xFF); }
bool IsLink(const DocMarker& marker) { return KindByte(marker) == kMarkLink || KindByte(marker) == kMarkContext; }

// Adds value as a new field numbered fieldNumber unless one of those holds
// it already; nothing when the area gives no such field.
void AddFieldValueIfAbsent(Doc& document, uint16_t fieldNumber, uint32_t value) {
    // Text fields are ruled out before GetValue is called, even when they carry the same number.
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f))
        if (f->FieldNumber() == fieldNumber && f->TypeCode() != kTextFieldType && f->GetValue() == value) return;
    TavrixField* field = document.CreateFieldOfAttribute(fieldNumber);
    if (!field) return;
    field->SetValue(value);
    try {
        document.AddField(field);
    } catch (...) {
        // The new field belongs to this function until AddField succeeds, so it is deleted here
        // before the error goes on.
        delete field;
        throw;
    }
}

}  // namespace

// ---- the log

void AutoLinker::Log(const char* text) {
    // The file is opened and closed for each entry, so no handle stays open between calls.
    FILE* f = fopen(kLogName, "a+");
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

void AutoLinker::LogF(const char* format, ...) {
    // Longer lines are cut to 511 characters and a closing zero.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Log(line);
}

// ---- the engine

AutoLinker::AutoLinker(DataBase* database) : database(database) {
    if (FILE* f = fopen(kLogName, "w+")) {
        fputs(kHeader, f);
        fclose(f);
    }
}

AutoLinker::~AutoLinker() {
    LogF(kFooter, total);
    total = 0;
    for (uint32_t i = 0; i < methodCount; i++) delete methods[i];
    methodCount = 0;
}

// A repeated pair answers 1 without asking whether its method is ready; ProcessDocument tests that
// itself before each run.
int AutoLinker::AddMethod(int32_t kind, int32_t key) {
    if (kind == 0 || key == 0) return 0;
    if (FindMethod(kind, key)) return 1;
    // A full table takes no more methods rather than writing past it.
    if (methodCount == kMethodSlots) return 0;
    MethodFactory factory = MethodKindFactory(kind);
    if (!factory) return 0;
    Method* method = factory(*this, key);
    if (!method) return 0;
    // The method is stored before its readiness is known. One that failed to load keeps its slot
    // until RemoveMethod or the destructor deletes it.
    methods[methodCount++] = method;
    return method->IsReady() ? 1 : 0;
}

Method* AutoLinker::FindMethod(int32_t kind, int32_t key) const {
    for (uint32_t i = 0; i < methodCount; i++)
        if (methods[i]->Kind() == kind && methods[i]->Key() == key) return methods[i];
    return nullptr;
}

int AutoLinker::RemoveMethod(int32_t kind, int32_t key) {
    if (kind == 0 || key == 0) return 0;
    for (uint32_t i = 0; i < methodCount; i++) {
        if (methods[i]->Kind() != kind || methods[i]->Key() != key) continue;
        delete methods[i];
        // Closes the gap, because the loops here rely on slots 0 to methodCount - 1 being filled.
        // Removing slot 1 of 4 moves slots 2 and 3 down and clears slot 3.
        for (uint32_t k = i + 1; k < methodCount; k++) methods[k - 1] = methods[k];
        methods[--methodCount] = nullptr;
        return 1;
    }
    return 0;
}

// Collects paragraphs field by field, runs ProcessMarkers on each and ORs the answers together.
// The methods put the documents they link into cited, which is then counted and copied to the link
// field. The log line with number and name is written even if nothing can be processed.
int AutoLinker::ProcessDocument(Doc& document, int32_t kind, int32_t key) {
    currentNumber = document.Number();
    current = &document;
    Method* method = FindMethod(kind, key);
    {
        char name[kFieldDisplaySize] = "";
        TavrixField* first = document.FirstField();
        if (first && first->TypeCode() == kStringFieldType) first->GetText(name, sizeof name);
        LogF("%ld %s \n", long(currentNumber), name);
    }
    if (!document.FindFieldOfType(kTextFieldType)) return 0;
    if (!method || !method->IsReady()) return 0;
    // Emptied for each run, so the count and the recorded numbers belong to this document and this
    // method alone.
    cited.Clear();

    int result = 0;
    bool stop = false;
    for (TavrixField* f = document.FirstField(); f && !stop; f = document.NextField(f)) {
        auto* owner = dynamic_cast<DocObjOwner*>(f);
        if (!owner) continue;
        try {
            for (uint32_t i = 0; i < owner->Count() && !stop; i++) {
                DocObject* object = owner->ObjectAt(i);
                // Takes the object itself if it is a paragraph, or else the paragraphs directly
                // inside it if it owns objects; deeper levels are not entered.
                std::vector<DocObjText*> paragraphs;
                if (auto* paragraph = dynamic_cast<DocObjText*>(object)) {
                    paragraphs.push_back(paragraph);
                } else if (auto* inner = dynamic_cast<DocObjOwner*>(object)) {
                    for (uint32_t k = 0; k < inner->Count(); k++)
                        if (auto* p = dynamic_cast<DocObjText*>(inner->ObjectAt(k))) paragraphs.push_back(p);
                }
                for (DocObjText* paragraph : paragraphs) {
                    const int r = ProcessMarkers(*paragraph, *method);
                    if (r == kAutoLinkBroken) {
                        // The failure code replaces the results gathered so far, and stop ends
                        // both outer loops.
                        result = kAutoLinkBroken;
                        stop = true;
                        break;
                    }
                    result |= r;
                }
            }
        } catch (...) {
            // stop stays false here, so the following fields are still walked. A later answer of 1
            // does not disturb the code, since 111 | 1 is 111.
            Log(kBroken2);
            result = kAutoLinkBroken;
        }
    }

    // A result of 111 passes this test, so documents cited before a failure are still counted and
    // recorded.
    if (result == 0 || result == 101) return result;
    if (cited.Count() > 0) {
        LogF(kCount, int(cited.Count()));
        // The total adds up entries of cited over all runs, not the links written in the text.
        total += cited.Count();
        if (linkField != 0) {
            try {
                for (int32_t i = 0; i < cited.Count(); i++)
                    AddFieldValueIfAbsent(document, uint16_t(linkField), cited.GetAt(uint32_t(i)));
            } catch (...) {
                Log(kBroken3);
                return kAutoLinkBroken;
            }
        }
    }
    return result;
}

// Works backwards because writing a link inserts bytes: only positions behind it move, so the
// bounds of regions still to come stay valid. Both start and e are inclusive.
int AutoLinker::ProcessMarkers(DocObjText& paragraph, Method& method) {
    int result = 0;
    try {
        StringsUser& text = paragraph.Text();
        const uint32_t n = text.Length();
        if (n < 5) return 0;
        // Signed and wide, since the end of the next region can become -1 when a link opens the
        // paragraph.
        int64_t e = int64_t(n) - 1;
        while (e > 0) {
            auto& markers = paragraph.Markers();
            const uint32_t index = text.CountStrings(uint32_t(e));
            // More runs in the text than marker entries means the two no longer match, and
            // indexing the markers would go out of range.
            if (index > markers.Count()) {
                Log(kBroken4);
                return kAutoLinkBroken;
            }
            int64_t link = -1;
            // Passes over markers that are not links, such as font runs, so these may lie inside a
            // region.
            for (int64_t k = int64_t(index) - 1; k >= 0; k--) {
                if (IsLink(markers[uint32_t(k)])) {
                    link = k;
                    break;
                }
            }
            int64_t start, next;
            if (link >= 0) {
                text.SeekString(uint32_t(link));
                const int64_t s = int64_t(text.Tell()) - 1;  // the run's opening byte
                text.SeekChar(1, 0);
                const int64_t f = int64_t(text.Tell()) + 1;
                if (f >= e) return result;
                start = f;
                // The next region ends on the byte before the link: with the opening byte at 40,
                // it ends at 39.
                next = s - 1;
            } else {
                start = 0;
                // No link is left in front, so this region reaches the start of the paragraph and
                // a zero end finishes the loop.
                next = 0;
            }
            const uint32_t before = text.Length();
            const int r = method.LinkSpan(text, int32_t(start), int32_t(e), paragraph, database);
            result |= r;
            // Refinement needs a link placed in this region and both switches on; the engine's is
            // off by default, the method's on.
            if (r && refine && method.refine) {
                // The links written moved the region's end on by their bytes.
                const int64_t end = e + int64_t(text.Length()) - int64_t(before);
                AutoLinkStr2(text, uint32_t(start), uint32_t(end - start + 1), currentNumber, paragraph,
                             backAnchor == 0, database);
            }
            e = next;
        }
    } catch (...) {
        // Links written before the exception stay in the paragraph; the answer makes
        // ProcessDocument stop its walk.
        Log(kBroken6);
        return kAutoLinkBroken;
    }
    return result;
}

// ---- link removal and refresh

int AutoLinker::DeleteLinks(Doc& document) {
    currentNumber = document.Number();
    current = &document;
    if (!document.FindFieldOfType(kTextFieldType)) return 0;
    bool removed = false;
    try {
        for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
            auto* owner = dynamic_cast<DocObjOwner*>(f);
            if (!owner) continue;
            std::vector<DocObjText*> paragraphs;
            for (uint32_t i = 0; i < owner->Count(); i++) {
                DocObject* object = owner->ObjectAt(i);
                if (auto* p = dynamic_cast<DocObjText*>(object)) {
                    paragraphs.push_back(p);
                } else if (auto* inner = dynamic_cast<DocObjOwner*>(object)) {
                    for (uint32_t k = 0; k < inner->Count(); k++)
                        if (auto* q = dynamic_cast<DocObjText*>(inner->ObjectAt(k))) paragraphs.push_back(q);
                }
            }
            for (DocObjText* paragraph : paragraphs) {
                auto& markers = paragraph->Markers();
                // Goes from the last marker down, so removing run k leaves the indexes still to be
                // visited unchanged.
                for (uint32_t k = markers.Count(); k-- > 0;) {
                    if (!IsLink(markers[k])) continue;
                    StringsUser& text = paragraph->Text();
                    text.SeekString(k);
                    text.Seek(text.Tell() - 1);
                    // A run is removed only if a zero byte, its opening byte, stands right before
                    // its string; otherwise the marker is left alone.
                    if (text.GetChar() != 0) continue;
                    paragraph->RemoveRun(k);
                    removed = true;
                }
            }
        }
    } catch (...) {
        Log(kBroken1);
        return kAutoLinkBroken;
    }
    // Without a removed link the link field keeps its values.
    if (!removed) return 0;
    if (linkField != 0) {
        for (TavrixField* f = document.FirstField(); f;) {
            // The successor is fetched first, because f may no longer be used once it is removed.
            TavrixField* next = document.NextField(f);
            // Every non-text field with this number goes, whichever run or method added it.
            if (f->FieldNumber() == uint16_t(linkField) && f->TypeCode() != kTextFieldType) document.RemoveField(f);
            f = next;
        }
    }
    return 1;
}

// Calls AutoLinkSpan in update mode for each engine document link in the paragraphs held directly
// by the fields, last marker first. Comparing the whole kind with 0x3003, not its low byte, leaves
// links made otherwise untouched.
int AutoLinker::UpdatePositions(Doc& document, DataBase* database) {
    currentNumber = document.Number();
    current = &document;
    int result = 0;
    for (TavrixField* f = document.FirstField(); f; f = document.NextField(f)) {
        auto* owner = dynamic_cast<DocObjOwner*>(f);
        if (!owner) continue;
        for (uint32_t i = 0; i < owner->Count(); i++) {
            auto* paragraph = dynamic_cast<DocObjText*>(owner->ObjectAt(i));
            if (!paragraph) continue;
            for (uint32_t k = paragraph->Markers().Count(); k-- > 0;)
                if (paragraph->Markers()[k].kind == kEngineDocLink)
                    result |= AutoLinkSpan(*paragraph, currentNumber, k, 1, database);
        }
    }
    return result;
}
