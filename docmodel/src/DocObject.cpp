// DocObject and DocObjOwner, the parts a text field is cut into and their owners: creation by type code,
// ObjectPath, and the RTF reader and writer hooks.
#include "docmodel/DocObject.h"

#include <algorithm>
#include <atomic>

#include "core/ByteOrder.h"
#include "core/Error.h"
#include "core/StringsText.h"
#include "database/fields/Fields.h"

// Builds, holds and searches the tree of objects that shares out a text. Registry nodes link
// themselves into a list, and an owner creates a child by looking up its type code there. An owner
// deletes the objects it holds, and a child may itself be an owner, so PathTo recurses to fill an
// ObjectPath. lastFound and lastPath remember where the last searches ended; the methods here that
// change the array set both to -1. RTF output passes through hooks that are null until one is set.
void CheckStoredCount(uint32_t count) {
    if (count > 0xFFFF) ThrowError(kErrTooLarge, int32_t(count));
}

// Returns the zero-based place of the color, adding it only when it is new, so equal colors share
// one entry. The channels are packed as red, green, blue: 255, 128, 0 becomes 0xFF8000.
uint32_t RtfColorTable::Add(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t color = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    auto found = std::find(colors.begin(), colors.end(), color);
    if (found != colors.end()) return uint32_t(found - colors.begin());
    colors.push_back(color);
    return uint32_t(colors.size() - 1);
}

// ---- RTF writers ----

namespace {
// Indexed directly by type code. Codes from 8 up are ignored when set and give null when asked
// for.
RtfObjectWriter gRtfWriters[8] = {};
}  // namespace

void SetRtfObjectWriter(uint16_t typeCode, RtfObjectWriter writer) {
    if (typeCode < std::size(gRtfWriters)) gRtfWriters[typeCode] = writer;
}

RtfObjectWriter GetRtfObjectWriter(uint16_t typeCode) {
    return typeCode < std::size(gRtfWriters) ? gRtfWriters[typeCode] : nullptr;
}

namespace {
RtfDocReader gRtfReader = nullptr;
RtfDocWriter gRtfDocWriter = nullptr;
}  // namespace

void SetRtfDocReader(RtfDocReader reader) { gRtfReader = reader; }
RtfDocReader CurrentRtfDocReader() { return gRtfReader; }
void SetRtfDocWriter(RtfDocWriter writer) { gRtfDocWriter = writer; }
RtfDocWriter CurrentRtfDocWriter() { return gRtfDocWriter; }

namespace {
std::atomic<uint64_t> gLastSerial{0};
}  // namespace

// fetch_add returns the value before the addition, so the first serial is 1. Relaxed order is
// enough because only the uniqueness of the number matters.
DocObject::DocObject() : serial(gLastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

void DocObject::WriteRtf(RtfSink& output, uint32_t start, uint32_t end, const RtfWriteContext& context) {
    if (RtfObjectWriter writer = GetRtfObjectWriter(TypeCode())) writer(*this, output, start, end, context);
}

// ---- ObjectPath ----

void ObjectPath::Push(uint16_t index) {
    if (count >= kDepth) ThrowError(kErrBounds);
    indexes[count++] = index;
}

void ObjectPath::Pop() {
    if (!count) ThrowError(kErrBounds);
    count--;
}

// Stored as one count byte and then two bytes for each index, so a path of two indexes takes 5
// bytes.
void ObjectPath::Write(Stream& stream) const {
    uint8_t bytes[1 + 2 * kDepth];
    bytes[0] = count;
    for (uint32_t i = 0; i < count; i++) byte_order::Put16(bytes + 1 + 2 * i, indexes[i]);
    stream.Write(bytes, 1 + 2 * count);
}

void ObjectPath::Read(Stream& stream) {
    uint8_t n = 0;
    stream.Read(&n, 1, MustFill::Yes);
    // Must come before the second read, since the buffer and indexes hold no more than kDepth
    // entries.
    if (n > kDepth) ThrowError(kErrBounds);
    uint8_t bytes[2 * kDepth];
    stream.Read(bytes, 2 * n, MustFill::Yes);
    for (uint32_t i = 0; i < n; i++) indexes[i] = byte_order::Get16(bytes + 2 * i);
    count = n;
}

// ---- DocObjOwner ----

DocObject* DocObjOwner::CreateObject(uint16_t code) {
    // The new object knows its owner but is not yet in objects; the caller has to insert it. A
    // creator that returns null is reported like an unknown code.
    DocObject* object = DocObjectRegistry::Create(DocObjectRegistry::DocumentList(), code, this);
    if (!object) ThrowError(kErrInvalidFieldType, code);
    return object;
}

DocObjOwner::~DocObjOwner() { DeleteAll(); }

// Index -1 appends, as does an index equal to the count. The owner deletes the object from then
// on; if the arguments are refused, it stays with the caller.
void DocObjOwner::InsertObject(DocObject* object, int32_t index) {
    const uint32_t n = objects.Count();
    if (!object || index < -1 || (index >= 0 && uint32_t(index) > n)) ThrowError(kErrInternal, index);
    const uint32_t at = index < 0 ? n : uint32_t(index);
    objects.InsertAt(at, 1);
    objects[at] = object;
    lastFound = lastPath = -1;
}

void DocObjOwner::DeleteObjects(uint32_t start, uint32_t count) {
    // Compared by subtraction because start + count could wrap: 3 + 0xFFFFFFFF would give 2 and
    // pass.
    if (start > objects.Count() || count > objects.Count() - start) ThrowError(kErrInternal, start);
    if (!count) return;
    // The run's bytes stay in the running text, unowned: releasing the
    // cursors first keeps their destructors from erasing them one by one.
    CutTextOfRange(*this, start, count);
    for (uint32_t i = start; i < start + count; i++) delete objects[i];
    objects.Remove(start, count);
    lastFound = lastPath = -1;
}

// Releases the chain of cursors from the first text in the range to the last, both included.
// Objects without text are skipped at either end. A single object, or a range with no text at all,
// is left alone and count is returned.
uint32_t DocObjOwner::CutTextOfRange(DocObjOwner& owner, uint32_t first, uint32_t count) {
    if (count == 1 || first > owner.objects.Count() || count > owner.objects.Count() - first) return count;
    StringsUser* from = nullptr;
    StringsUser* to = nullptr;
    for (uint32_t i = first; i < first + count && !from; i++) from = owner.objects[i]->GetText(0);
    for (uint32_t i = first + count; i-- > first && !to;) to = owner.objects[i]->GetText(1);
    if (!from || !to) return count;
    for (StringsUser* c = from; c;) {
        // Fetched before Release, which takes the cursor out of the chain.
        StringsUser* next = c->Next();
        const bool end = c == to;
        c->Release();
        if (end) break;
        c = next;
    }
    return 0;
}

void DocObjOwner::SetModified(int value) {
    for (DocObject* o : objects) o->SetModified(value);
}

void DocObjOwner::DeleteAll() {
    // Deleted from the end, so that each cursor erases the last string.
    for (uint32_t i = objects.Count(); i-- > 0;) delete objects[i];
    objects.Free();
    lastFound = lastPath = -1;
}

// Tries the neighbors of the last hit before scanning everything: after a hit at 4 it looks at 5,
// 4 and 3, which suits callers that step through the objects. Only pointers are compared, and a
// miss keeps the old lastFound.
int32_t DocObjOwner::IndexOf(const DocObject* object) {
    const int32_t n = int32_t(objects.Count());
    if (lastFound >= 0) {
        for (int32_t i = std::min(lastFound + 1, n - 1); i >= std::max(lastFound - 1, 0); i--) {
            if (objects[uint32_t(i)] == object) return lastFound = i;
        }
    }
    for (int32_t i = 0; i < n; i++) {
        if (objects[uint32_t(i)] == object) return lastFound = i;
    }
    return -1;
}

// Appends the indexes from this owner down to the object, outermost first: child 2 of the owner at
// 5 gives 5, 2. When it returns 0 the path is as it was before the call. Nesting beyond kDepth
// throws from Push.
int DocObjOwner::PathTo(const DocObject* object, ObjectPath& path) {
    const int32_t n = int32_t(objects.Count());
    auto tryChild = [&](int32_t i) -> int {
        DocObject* child = objects[uint32_t(i)];
        if (child == object) {
            path.Push(uint16_t(i));
            lastPath = i;
            return 1;
        }
        auto* owner = dynamic_cast<DocObjOwner*>(child);
        if (!owner || owner == this) return 0;
        // Pushed before descending so that outer indexes precede inner ones; the Pop below undoes
        // it when the branch does not hold the object.
        path.Push(uint16_t(i));
        if (owner->PathTo(object, path)) {
            lastPath = i;
            return 1;
        }
        path.Pop();
        return 0;
    };
    if (lastPath >= 0 && lastPath < n) {
        // The neighbors are only compared, not searched inside; of these, just the child at
        // lastPath is descended into before the full scan.
        for (int32_t i = std::max(lastPath - 1, 0); i <= std::min(lastPath + 1, n - 1); i++) {
            if (objects[uint32_t(i)] == object) {
                path.Push(uint16_t(i));
                lastPath = i;
                return 1;
            }
        }
        if (tryChild(lastPath)) return 1;
    }
    for (int32_t i = 0; i < n; i++) {
        if (tryChild(i)) return 1;
    }
    return 0;
}

void DocObjOwner::SaveChildren(Stream& text) {
    for (DocObject* o : objects) {
        // Save needs somewhere to put the object data, but only the text is wanted here.
        VirtualText discarded;
        o->Save(discarded, text);
    }
}

// ---- DocObjectRegistry ----

DocObjectRegistry::DocObjectRegistry(uint16_t code, Creator creator, DocObjectRegistry*& list) {
    Register(this, code, creator, list);
}

DocObjectRegistry::~DocObjectRegistry() {
    if (!list) return;
    // Walks the links rather than the nodes, so unlinking the head needs no special case.
    for (DocObjectRegistry** p = list; *p; p = &(*p)->next) {
        if (*p == this) {
            *p = next;
            break;
        }
    }
}

// Nodes go in at the front, so of two with the same code Create finds the one registered last.
void DocObjectRegistry::Register(DocObjectRegistry* node, uint16_t code, Creator creator, DocObjectRegistry*& list) {
    node->code = code;
    node->creator = creator;
    node->next = list;
    node->list = &list;
    list = node;
}

DocObject* DocObjectRegistry::Create(DocObjectRegistry* list, uint16_t code, DocObjOwner* owner) {
    for (DocObjectRegistry* node = list; node; node = node->next) {
        if (node->code == code) return node->creator(owner);
    }
    return nullptr;
}

DocObjectRegistry*& DocObjectRegistry::DocumentList() {
    // A static inside the function is set up before its first use, so global nodes in other source
    // files can register whatever order they are constructed in.
    static DocObjectRegistry* head = nullptr;
    return head;
}

DocObjectRegistry*& DocObjectRegistry::ScreenList() {
    static DocObjectRegistry* head = nullptr;
    return head;
}
