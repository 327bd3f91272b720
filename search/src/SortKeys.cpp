// SArray: the order of a set of volumes' documents by one attribute, read lazily from the attribute's indexes and
// merged across volumes.
#include "search/SortKeys.h"

#include <algorithm>
#include <cstring>

#include "SortValues.h"
#include "core/Crc16.h"
#include "core/Error.h"
#include "database/btree/BTreeLocks.h"
#include "database/fields/DefAreas.h"
#include "database/fields/FieldTypes.h"
#include "database/fields/StringField.h"
#include "database/keys/MainKeyIndex.h"
#include "database/keys/StringKey.h"
#include "database/keys/VarSizeKey.h"
#include "database/volume/DataBaseVolume.h"
#include "platform/byteorder.h"

// A result of 0 is turned into 1, because a check of 0 means that no particular value was asked
// for (see the test of startCheck in StartWalk).
uint16_t SortValueCheck(const uint8_t* text, uint32_t length) {
    const uint16_t crc = Crc16(text, length);
    return crc ? crc : 1;
}

namespace {

// Whether the attribute is sorted descending by definition.
bool DescendingByDefinition(DataBase& database, uint16_t area, uint16_t field) {
    // A missing structure, area or field counts as ascending. The constructor compares the result
    // with the asked direction: a backward request on a descending attribute walks the index
    // forwards, and a forward request on it walks backwards.
    DefFields* fields = database.Structure() ? database.Structure()->FindByNumber(area) : nullptr;
    DefNumField* def = fields ? fields->FindByNumber(field) : nullptr;
    return def && (def->flags & kSortedDescending);
}

// Holds the read locks of the cursors' trees for a scope.
class CursorLocks {
public:
    // The stepping methods take no locks themselves, so this object has to outlive the steps made
    // under it, as it does in FillMore.
    explicit CursorLocks(std::vector<SortKeyCursor>& cursors) {
        locks.reserve(cursors.size());
        for (SortKeyCursor& c : cursors) locks.push_back(std::make_unique<BTreeReadLock>(c.tree));
    }

private:
    std::vector<std::unique_ptr<BTreeReadLock>> locks;
};

}  // namespace

// --- SArray ---

SArray::SArray(uint16_t area, uint16_t field, int backward, const SortVolumes& asked, DataBase& database,
               uint32_t startDocument, uint16_t startCheck)
    : area(area),
      field(field),
      direction(backward),
      walkBackward((backward != 0) != DescendingByDefinition(database, area, field)),
      volumes(asked),
      database(database),
      startDocument(startDocument == 0 ? SortAnchor::kStart : startDocument),
      startCheck(startCheck),
      nameTags(field == kNameField) {
    // An empty list asks for every volume of the database; Cover reads an empty request the same
    // way.
    if (volumes.empty())
        for (uint32_t i = 0; i < database.VolumeCount(); ++i) volumes.push_back(database.VolumeNumberAt(i));
    // Cover searches this list by bisection and counts its members, so it must be sorted and free
    // of duplicates.
    std::sort(volumes.begin(), volumes.end());
    volumes.erase(std::unique(volumes.begin(), volumes.end()), volumes.end());
    // The volumes of the list in database order.
    std::vector<uint32_t> positions;
    for (uint32_t number : volumes) {
        const uint16_t at = database.VolumeIndexByNumber(number);
        // A number the database does not know gets no cursor but stays in the list, so Cover still
        // counts it.
        if (at != kNoVolume) positions.push_back(at);
    }
    std::sort(positions.begin(), positions.end());
    DocArray later;  // documents of the volumes after the one at hand
    // From the last volume to the first, so that each cursor gets the documents of the volumes
    // after its own. With positions 0, 1 and 2, the cursor of 2 gets an empty set, that of 1 the
    // documents of 2, and that of 0 those of 1 and 2.
    for (size_t k = positions.size(); k-- > 0;) {
        DataBaseVolume* volume = database.GetVolume(positions[k]);
        BTree* tree = volume->FindIndex(area, field);
        if (tree) {
            SortKeyCursor c;
            c.tree = tree;
            c.position = positions[k];
            c.key.assign(tree->KeySize() + 8, 0);
            c.later.Assign(later);
            {
                BTreeReadLock lock(tree);
                // The state of the tree this array is built on; OpenReaders compares it later to
                // tell whether the array is out of date.
                c.changeCount = tree->ChangeCount();
            }
            // Inserting at the front undoes the reversed loop: the cursors end up in database
            // order, which NextMerged relies on to prefer later volumes.
            cursors.insert(cursors.begin(), std::move(c));
        }
        if (MainKeyIndex* key = volume->GetMainKey()) {
            MainKeyReadLock lock(*key);
            later.Union(key->PresentSet());
            // Deleted documents count too: a deletion in a later volume must hide the values an
            // earlier volume still has for that document. This happens even if the volume has no
            // index of the attribute.
            later.Union(key->DeletedSet());
        }
    }
    uint32_t size = 8;
    for (const SortKeyCursor& c : cursors) size = std::max<uint32_t>(size, uint32_t(c.key.size()));
    current.assign(size, 0);
    previous.assign(size, 0);
    // The variable key layout is used only if every tree has it, since keys of all cursors pass
    // through the same two buffers. Without any cursor it stays off, and so do the name tags.
    varKeys = !cursors.empty();
    for (const SortKeyCursor& c : cursors) varKeys = varKeys && dynamic_cast<VarSizeKey*>(c.tree);
    if (!varKeys) nameTags = false;
    textKeys = varKeys;
    for (const SortKeyCursor& c : cursors) textKeys = textKeys && dynamic_cast<StringKey*>(c.tree);
}

SArray::~SArray() = default;

// Returns -1 if an asked volume is not in this array, else how many volumes the array has beyond
// those asked. An array of volumes 1, 2 and 5 gives 1 for a request of 1 and 5, and -1 for a
// request of 3. GetKeys takes the array with the smallest result.
int32_t SArray::Cover(const SortVolumes& asked) const {
    const SortVolumes* want = &asked;
    SortVolumes all;
    if (asked.empty()) {
        for (uint32_t i = 0; i < database.VolumeCount(); ++i) all.push_back(database.VolumeNumberAt(i));
        want = &all;
    }
    uint32_t covered = 0;
    for (uint32_t number : *want) {
        if (!std::binary_search(volumes.begin(), volumes.end(), number)) return -1;
        ++covered;
    }
    // The minimum keeps the unsigned subtraction from wrapping when the request repeats a number.
    return int32_t(volumes.size() - std::min<size_t>(covered, volumes.size()));
}

bool SArray::OpenReaders() {
    for (SortKeyCursor& c : cursors) {
        BTreeReadLock lock(c.tree);
        // One changed tree is enough to make the whole array out of date, as its entries are
        // merged from all of them.
        if (c.tree->ChangeCount() != c.changeCount) return false;
    }
    return true;
}

// Catches up with the entries instead of rebuilding the set. With 3 entries taken before and 5
// now, a forward walk adds indexes 3 and 4, a backward one indexes 0 and 1.
const DocArray& SArray::Documents() {
    const uint32_t n = entries.Count();
    if (documentsTaken < n) {
        // Entries taken since: at the end of a forward walk, at the front
        // of a backward one.
        std::vector<uint32_t> numbers;
        numbers.reserve(n - documentsTaken);
        const uint32_t from = walkBackward ? 0 : documentsTaken;
        for (uint32_t i = 0; i < n - documentsTaken; ++i) numbers.push_back(entries.At(from + i).document);
        documents.InsertMany(numbers.data(), uint32_t(numbers.size()));
        documentsTaken = n;
    }
    return documents;
}

// All documents having a value, even those the walk has not reached. A complete array already has
// them; otherwise the trees are read in full once and the result is kept.
const DocArray& SArray::ValuedDocuments() {
    if (complete) return Documents();
    if (valuedKnown) return valued;
    valued.Clear();
    for (SortKeyCursor& c : cursors) {
        DocArray part;
        {
            BTreeReadLock lock(c.tree);
            c.tree->CollectDocuments(part);
        }
        // What a later volume holds or has deleted is not valid here; NextMerged leaves out the
        // same documents.
        part.Subtract(c.later);
        valued.Union(part);
    }
    valuedKnown = true;
    return valued;
}

// Tells whether the entry at this walk position continues a closed run of equal values, that is,
// lies in it but is not its first. On a false answer, quietFrom and quietTo bound the stretch
// around the position for which the answer stays false. With runs (first 4, length 3) and (first
// 10, length 2), position 5 gives true; position 8 gives false with a stretch from 7 to 10.
bool SArray::InClosedRun(uint32_t walkPosition) {
    // The closed runs: the first one not beginning before the position.
    // A walk in order finds it at or just after the one found last; else
    // by bisection over their first positions.
    uint32_t lo = 0, hi = ties.Count();
    // The hint is usable only if the run before it begins before the position; after a jump
    // backwards the full range is bisected.
    if (tieHint <= hi && (tieHint == 0 || ties.At(tieHint - 1).first < walkPosition)) {
        lo = tieHint;
        for (uint32_t k = 0; k < 2 && lo < hi && ties.At(lo).first < walkPosition; ++k) ++lo;
        // Setting hi to lo skips the bisection. If two steps did not suffice, it goes on from the
        // lo reached so far.
        if (lo == hi || ties.At(lo).first >= walkPosition) hi = lo;
    }
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (ties.At(mid).first < walkPosition) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    tieHint = lo;
    // No run continues from the end of the one before up to the first entry
    // of the next, nor up to the start of the run still open: a run closed
    // later begins there or after.
    const uint32_t next = std::min(lo < ties.Count() ? ties.At(lo).first : runStart, runStart);
    // No closed run begins before the position, so nothing can continue into it.
    if (lo == 0) {
        quietFrom = 0;
        quietTo = next;
        return false;
    }
    const TieGroupStore::Group g = ties.At(lo - 1);
    // The comparison with the first entry is strict, because that entry begins the run and does
    // not continue one.
    if (walkPosition > g.first && walkPosition < g.first + g.length) return true;
    quietFrom = g.first + g.length;
    quietTo = next;
    return false;
}

// Overwrites the cursor's key with the next one in walk order, so whatever is needed of the old
// key must be copied before. At the end of the tree the cursor stops being live and NextMerged
// passes it over.
void SArray::Advance(SortKeyCursor& c) {
    c.live = walkBackward ? c.tree->Prev(c.key.data(), &c.cursor) != 0
                          : c.tree->Next(c.key.data(), &c.cursor, 0) != 0;
}

// Places every cursor on its first key and returns whether an anchor key was used. In that case
// Step still has to look for the anchor document itself. The caller must hold the trees' locks.
bool SArray::StartWalk() {
    // The anchor's key: its value of the field (the one of that check, for
    // names), else the walk starts at its end.
    std::vector<uint8_t> anchorKey;
    if (startDocument != SortAnchor::kStart && !cursors.empty()) {
        try {
            Doc document(&database);
            document.ReadShortData(startDocument, 1);
            BTree* tree = cursors.front().tree;
            ForEachSortValue(document, field, [&](TavrixField* f) {
                // The first value that fits decides; further values of the same field are passed
                // over.
                if (!anchorKey.empty()) return;
                const bool text = f->TypeCode() == kStringFieldType || f->TypeCode() == kNumberFieldType;
                if (nameTags && startCheck) {
                    uint8_t form[kFieldKeySize + 1] = {};
                    const uint32_t n = f->FormatKey(form, database.GetLanguageInfo());
                    // A name can occur several times in a document. Only the value whose formatted
                    // key has the anchor's check is the one the walk began at.
                    if (!n || SortValueCheck(form, n) != startCheck) return;
                }
                std::vector<uint8_t> key(tree->KeySize() + 8, 0);
                // Backwards the walk starts at the last key not above the
                // anchor's: the keys before (value, document + 1).
                const uint32_t document = walkBackward ? startDocument + 1 : startDocument;
                if (text) {
                    const char* value = static_cast<StringField*>(f)->Text();
                    tree->MakeKey(key.data(), value ? value : "", document);
                } else {
                    const uint32_t value = f->GetValue();
                    tree->MakeKey(key.data(), &value, document);
                }
                anchorKey = std::move(key);
            });
        } catch (const Error& e) {
            // An anchor document that no longer exists is no failure: the key stays empty and the
            // walk starts at its end. Other errors go on to the caller.
            if (e.Code() != kErrRecordNotFound) throw;
        }
    }
    for (SortKeyCursor& c : cursors) {
        c.cursor = {};
        c.cursor.positionCounter = uint16_t(c.tree->PositionCounter() + 1);  // stale: search by key
        if (anchorKey.empty()) {
            c.live = walkBackward ? c.tree->Last(c.key.data()) != 0 : c.tree->First(c.key.data()) != 0;
        } else {
            // The key was made with the first cursor's tree and serves all cursors; the minimum
            // keeps the copy inside both buffers.
            memcpy(c.key.data(), anchorKey.data(), std::min(anchorKey.size(), c.key.size()));
            if (walkBackward) {
                c.live = c.tree->Prev(c.key.data(), &c.cursor) != 0;
            } else {
                c.live = c.tree->Find(c.key.data(), 1) != 0;
                // Find is not given the cursor, so the cursor still describes no place in the
                // tree. The stale counter makes the next Advance search from the key just found.
                c.cursor.positionCounter = uint16_t(c.tree->PositionCounter() + 1);
            }
        }
    }
    return !anchorKey.empty();
}

// Gives the next document in walk order and leaves its key in current. Each cursor holds one key
// not taken yet; the best of them wins, and only the winner and cursors with an equal key move on.
bool SArray::NextMerged(uint32_t& document) {
    for (;;) {
        int best = -1;
        // Starting with the last volume makes it the standing best when an earlier volume has the
        // same key, so the earlier copy is the one skipped.
        for (size_t k = cursors.size(); k-- > 0;) {
            SortKeyCursor& c = cursors[k];
            while (c.live && best >= 0) {
                const int order = c.tree->CompareKeys(c.key.data(), cursors[size_t(best)].key.data(), 1);
                if (order == 0) {
                    Advance(c);  // the same key in an earlier volume
                    continue;
                }
                // Forwards the smaller key wins, backwards the larger one.
                if ((order < 0) != walkBackward) best = int(k);
                break;
            }
            if (c.live && best < 0) best = int(k);
        }
        if (best < 0) return false;
        SortKeyCursor& c = cursors[size_t(best)];
        document = c.tree->SplitKey(c.key.data(), nullptr);
        // Must come before Advance, which overwrites the cursor's key.
        memcpy(current.data(), c.key.data(), KeyBytes(c.key.data()));
        Advance(c);
        // A document that a later volume holds or has deleted is dropped here, and the loop looks
        // for the next key.
        if (!c.later.Count() || !c.later.Contains(document)) return true;
    }
}

void SArray::CloseRun() {
    const uint32_t n = entries.Count();
    // A run is kept as its first walk position and its length. A value that occurs once makes no
    // run.
    if (n - runStart >= 2) ties.Append(runStart, n - runStart);
}

// How much of a key has to be copied: the whole buffer for fixed keys, else the head, the text and
// its closing zero. A text of length 5 gives kTextOffset + 6 bytes; longer texts are cut at
// kMaxKeyText.
uint32_t SArray::KeyBytes(const uint8_t* key) const {
    if (!varKeys) return uint32_t(current.size());
    uint16_t length;
    memcpy(&length, key, 2);
    return VarSizeKey::kTextOffset + std::min<uint32_t>(length, VarSizeKey::kMaxKeyText) + 1;
}

void SArray::Take(uint32_t document, const uint8_t* key) {
    if (textKeys) {
        TakeText(document, key);
        return;
    }
    // The previous key means something only once an entry exists, so the count is tested first.
    const bool sameValue = entries.Count() > 0 && cursors.front().tree->CompareKeys(key, previous.data(), 2) == 0;
    uint16_t tag = 0;
    if (nameTags) {
        uint16_t length, previousLength;
        memcpy(&length, key, 2);
        memcpy(&previousLength, previous.data(), 2);
        const uint32_t n = std::min<uint32_t>(length, VarSizeKey::kMaxKeyText);
        // Comparing equal is not enough to reuse the tag: it is a checksum of the bytes, so length
        // and bytes must match too.
        const bool sameText =
            sameValue && length == previousLength &&
            memcmp(key + VarSizeKey::kTextOffset, previous.data() + VarSizeKey::kTextOffset, n) == 0;
        tag = sameText ? previousTag : TextTag(key);  // the text of the entry before
        previousTag = tag;
    }
    Enter(document, tag, sameValue);
    // Only after Enter and the comparisons above, which still need the key of the entry before.
    memcpy(previous.data(), key, KeyBytes(key));
}

void SArray::TakeText(uint32_t document, const uint8_t* key) {
    const uint32_t length = byte_order::Get16(key);
    const uint32_t n = std::min<uint32_t>(length, VarSizeKey::kMaxKeyText);
    // The length is compared as well as the bytes, because only the first kMaxKeyText bytes of a
    // longer text are looked at.
    const bool sameValue = entries.Count() > 0 && length == byte_order::Get16(previous.data()) &&
                           memcmp(key + VarSizeKey::kTextOffset, previous.data() + VarSizeKey::kTextOffset, n) == 0;
    uint16_t tag = 0;
    if (nameTags) {
        tag = sameValue ? previousTag : TextTag(key);
        previousTag = tag;
    }
    Enter(document, tag, sameValue);
    // The same text needs no copy: only the value is compared.
    if (!sameValue) memcpy(previous.data(), key, VarSizeKey::kTextOffset + n + 1);
}

uint16_t SArray::TextTag(const uint8_t* key) {
    const uint32_t n = std::min<uint32_t>(byte_order::Get16(key), VarSizeKey::kMaxKeyText);
    const uint8_t* text = key + VarSizeKey::kTextOffset;
    // The text and its zero (which a key copied from a tree has after its
    // text), else the zero chained on.
    const uint8_t zero = 0;
    // Both ways checksum the text followed by one zero byte, so the tag does not depend on whether
    // the key at hand is terminated.
    const uint16_t crc = text[n] == 0 ? Crc16(text, n + 1) : Crc16(&zero, 1, Crc16(text, n));
    return crc ? crc : 1;
}

// Adds one entry and keeps the runs up to date. Run positions count in walk order for both
// directions. For the values A, A, B the third call closes the run (0, 2) and opens one at 2.
void SArray::Enter(uint32_t document, uint16_t tag, bool sameValue) {
    const uint32_t position = entries.Count();
    if (position > 0 && !sameValue) {
        // Before the new entry is added: CloseRun takes the run's end from the current count.
        CloseRun();
        runStart = position;
    }
    if (walkBackward) {
        // A backward walk meets the largest keys first, so inserting at the front keeps the
        // entries in ascending key order. The entry at walk position p is then at index Count() -
        // 1 - p.
        entries.Insert(0, 1);
        entries.Set(0, document, tag);
    } else {
        entries.Append(document, tag);
    }
}

// Takes up to n keys from the only cursor. It needs a forward walk that has been started and the
// tree's lock held. Keys hidden by a later volume are passed over, so fewer than n entries may be
// added and FillMore has to count again.
bool SArray::StepMany(uint32_t n) {
    SortKeyCursor& c = cursors.front();
    if (!c.live) {
        // The last value has no following one to close its run, so it is closed here, as in Step.
        CloseRun();
        complete = true;
        return false;
    }
    // The array comes in through the second argument, so the function captures nothing and can be
    // handed to the tree as a plain callback.
    const auto take = [](const void* key, void* self) {
        SArray& a = *static_cast<SArray*>(self);
        const uint8_t* k = static_cast<const uint8_t*>(key);
        SortKeyCursor& only = a.cursors.front();
        const uint32_t document = only.tree->SplitKey(k, nullptr);
        if (!only.later.Count() || !only.later.Contains(document)) a.Take(document, k);
    };
    // Text keys: the document read in place, the value compared as bytes.
    const auto takeText = [](const void* key, void* self) {
        SArray& a = *static_cast<SArray*>(self);
        const uint8_t* k = static_cast<const uint8_t*>(key);
        const uint32_t document = byte_order::Get32(k + VarSizeKey::kKeyHead);
        const DocArray& later = a.cursors.front().later;
        if (!later.Count() || !later.Contains(document)) a.TakeText(document, k);
    };
    const BTree::KeyCallback each = textKeys ? BTree::KeyCallback(takeText) : BTree::KeyCallback(take);
    // The key the cursor already holds is the first of the n, which is why NextKeys is asked for n
    // - 1 more.
    each(c.key.data(), this);
    if (n > 1) c.tree->NextKeys(c.key.data(), &c.cursor, n - 1, each, this);
    // The cursor holds a key not taken yet, as the merged walk keeps it.
    Advance(c);
    return true;
}

// Takes one entry, starting the walk on the first call. Returns false once the walk has reached
// its end, and from then on.
bool SArray::Step() {
    if (complete) return false;
    uint32_t document = 0;
    if (!started) {
        started = true;
        if (StartWalk()) {
            // The walk must meet the anchor document itself.
            bool met = false;
            // Keys met before the anchor document are passed over without becoming entries, so the
            // anchor is the first entry. If it does not turn up within kAnchorSteps keys, the walk
            // fails with an error.
            for (uint32_t k = 0; k < kAnchorSteps && !met; ++k) {
                if (!NextMerged(document)) break;
                met = document == startDocument;
            }
            if (!met) ThrowError(kErrInternal, int32_t(startDocument));
            Take(document, current.data());
            return true;
        }
    }
    if (!NextMerged(document)) {
        CloseRun();
        complete = true;
        return false;
    }
    Take(document, current.data());
    return true;
}

// Makes sure the entry at this walk position exists, unless the walk ends before it.
void SArray::FillMore(uint32_t walkPosition) {
    if (complete || walkPosition < Count() || cursors.empty()) {
        // With no index in any volume there is nothing to walk, so the empty array is complete at
        // once.
        if (cursors.empty()) complete = true;
        return;
    }
    CursorLocks locks(cursors);
    // Entries ahead, so that the locks are not taken for every entry: a few
    // for a sort that wants the first screen, more as the array grows.
    const uint32_t ahead = std::clamp<uint32_t>(Count() / 2, 31, 4095);
    // For position 0 of an empty array, 31 are added and the loop runs until 32 entries exist. At
    // position 1000 with 1000 entries it runs to 1501.
    const uint32_t want = walkPosition + ahead;
    // One index walked forwards: its keys a leaf at a time.
    const bool many = cursors.size() == 1 && !walkBackward;
    while (Count() <= want) {
        // The first entry goes through Step even here, because only Step calls StartWalk.
        if (many && started) {
            if (!StepMany(want + 1 - Count())) break;
        } else if (!Step()) {
            break;
        }
    }
}

// --- SortHashUser ---

SortHashUser::SortHashUser(SortHash* owner) : owner(owner) {
    // Users form a linked list headed in the hash, which it walks to see which arrays are in use.
    // A user without a hash joins no list.
    if (owner) {
        next = owner->users;
        owner->users = this;
    }
}

SortHashUser::~SortHashUser() {
    // The owner is null also when the hash was destroyed first, as its destructor clears it in
    // every remaining user.
    if (!owner) return;
    // Walking the links rather than the users lets the first one be unlinked like any other.
    for (SortHashUser** at = &owner->users; *at; at = &(*at)->next) {
        if (*at == this) {
            *at = next;
            break;
        }
    }
}

// --- SortHash ---

SortHash::SortHash(DataBase& database) : database(database) {}

SortHash::~SortHash() {
    try {
        Release();
    } catch (...) {
        // A destructor must not throw: what it releases goes as far as it can.
    }
    // Arrays still held by a user end here too, since nothing would delete them afterwards.
    for (SArray* orphan : orphans) delete orphan;
    for (SortHashUser* user = users; user; user = user->next) user->owner = nullptr;
}

DataBaseCache* SortHash::Make(DataBase& database) { return new SortHash(database); }

// Gives null for a null database, and also if the cache there is missing or of another type.
SortHash* SortHash::Of(DataBase* database) {
    return database ? dynamic_cast<SortHash*>(database->Cache(DataBaseCache::kSortKeys)) : nullptr;
}

// The first place in the order of direction, area and field. Several arrays may share these three,
// for different volumes, so callers go on from here until one of them differs.
uint32_t SortHash::LowerBound(int direction, uint16_t area, uint16_t field) const {
    auto before = [&](const SArray* a) {
        if (a->Direction() != direction) return a->Direction() < direction;
        if (a->Area() != area) return a->Area() < area;
        return a->Field() < field;
    };
    uint32_t lo = 0, hi = entries.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (before(entries[mid].array)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

bool SortHash::Held(SArray* array) const {
    for (SortHashUser* user = users; user; user = user->next)
        if (user->UsesArray(array)) return true;
    return false;
}

// The array must already be out of entries. One still in use waits among the orphans until
// PurgeOrphans finds that no user holds it.
void SortHash::Drop(SArray* array) {
    if (Held(array)) {
        orphans.Grow(1);
        orphans[orphans.Count() - 1] = array;
    } else {
        delete array;
    }
}

// Finds or makes the array for a walk. The cache keeps ownership of the result. The array may be
// incomplete, and whether its trees have changed is not checked here but in GetCurrentKeys.
SArray* SortHash::GetKeys(uint16_t area, uint16_t field, const SortAnchor* anchor, const SortVolumes& volumes) {
    ++uses;
    const int direction = anchor ? anchor->Backward() : 0;
    uint32_t start = anchor ? anchor->document : SortAnchor::kStart;
    // The constructor of SArray maps 0 to kStart in the same way; otherwise the comparison of
    // starts below would never match for such an anchor.
    if (start == 0) start = SortAnchor::kStart;
    const uint16_t check = anchor && start != SortAnchor::kStart ? anchor->valueCheck : 0;
    PurgeOrphans();
    // The first round considers complete arrays only, the second all of them.
    for (int round = 0; round < 2; ++round) {
        const uint32_t lo = LowerBound(direction, area, field);
        int32_t chosen = -1, fewest = 0;
        for (uint32_t i = lo; i < entries.Count(); ++i) {
            SArray* a = entries[i].array;
            if (a->Direction() != direction || a->Area() != area || a->Field() != field) break;
            if (round == 0 && !a->Complete()) continue;
            const int32_t extra = a->Cover(volumes);
            if (extra < 0) continue;
            // Fewest extra volumes win: for a request of volume 1, an array of 1 and 2 is
            // preferred to one of 1, 2 and 3.
            if (chosen < 0 || extra < fewest) {
                chosen = int32_t(i);
                fewest = extra;
            }
        }
        if (chosen < 0) continue;
        SArray* a = entries[uint32_t(chosen)].array;
        if (a->StartDocument() == start && a->StartCheck() == check) {
            entries[uint32_t(chosen)].lastUse = uses;
            a->lastUse = uses;
            return a;
        }
        // Begun elsewhere: of no use to this walk.
        entries.Remove(uint32_t(chosen), 1);
        Drop(a);
    }
    auto made = std::make_unique<SArray>(area, field, direction, volumes, database, start, check);
    // Searched again, because the rounds above may have removed entries.
    const uint32_t at = LowerBound(direction, area, field);
    entries.InsertAt(at, 1);
    entries[at] = {uses, made.get()};
    made->lastUse = uses;
    // Ownership is given up only after the array is in the list, so an exception on the way still
    // deletes it.
    return made.release();
}

SArray* SortHash::GetCurrentKeys(uint16_t area, uint16_t field, const SortAnchor* anchor,
                                 const SortVolumes& volumes) {
    SArray* array = GetKeys(area, field, anchor, volumes);
    if (array->OpenReaders()) return array;
    // A changed tree empties the whole cache, not just this array, so the second GetKeys has to
    // build a new one.
    Release();
    return GetKeys(area, field, anchor, volumes);
}

// Looks only for a complete array covering the volumes. Where it was begun is not compared, and
// the call does not count as a use.
bool SortHash::HasKeys(uint16_t area, uint16_t field, const SortAnchor* anchor, const SortVolumes& volumes) {
    const int direction = anchor ? anchor->Backward() : 0;
    for (uint32_t i = LowerBound(direction, area, field); i < entries.Count(); ++i) {
        SArray* a = entries[i].array;
        if (a->Direction() != direction || a->Area() != area || a->Field() != field) break;
        if (a->Complete() && a->Cover(volumes) >= 0) return true;
    }
    return false;
}

void SortHash::Discard(uint16_t area, uint16_t field, int direction) {
    const uint32_t at = LowerBound(direction, area, field);
    if (at >= entries.Count()) return;
    SArray* a = entries[at].array;
    // LowerBound gives the place where such an array would stand, so the one found there may
    // belong to another attribute or direction.
    if (a->Direction() != direction || a->Area() != area || a->Field() != field) return;
    entries.Remove(at, 1);
    Drop(a);
}

void SortHash::Release() {
    // Users let go first, so that Drop can delete the arrays at once instead of setting them
    // aside.
    for (SortHashUser* user = users; user; user = user->next) user->DropArray();
    while (entries.Count()) {
        SArray* a = entries[entries.Count() - 1].array;
        entries.Remove(entries.Count() - 1, 1);
        Drop(a);
    }
    PurgeOrphans();
}

void SortHash::PurgeOrphans() {
    // Backwards, so that a removal does not shift orphans still to be looked at.
    for (uint32_t i = orphans.Count(); i-- > 0;) {
        SArray* a = orphans[i];
        if (Held(a)) continue;
        orphans.Remove(i, 1);
        delete a;
    }
}

// Frees at most one array, the least recently used that no user holds, and returns 1 if there was
// one. With 10 uses so far and last uses of 4, 9 and 10, the ages are 6, 1 and 0, and the first
// goes.
int SortHash::FreeMemory() {
    PurgeOrphans();
    int32_t oldest = -1;
    uint32_t age = 0;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const uint32_t a = uses - entries[i].lastUse;
        // Age 0 is the array handed out by the latest request; it is spared even if no user holds
        // it.
        if (a == 0 || Held(entries[i].array)) continue;
        if (oldest < 0 || a > age) {
            oldest = int32_t(i);
            age = a;
        }
    }
    if (oldest < 0) return 0;
    SArray* a = entries[uint32_t(oldest)].array;
    entries.Remove(uint32_t(oldest), 1);
    delete a;
    return 1;
}
