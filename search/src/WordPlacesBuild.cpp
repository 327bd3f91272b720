// Writes a volume's word places from its documents as the search reads
// them: the records the main key names, their search text fields, and the
// words of each as the text scan's walk gives them.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Error.h"
#include "database/app/DataBase.h"
#include "database/documents/DocKinds.h"
#include "database/fields/FieldTypes.h"
#include "database/keys/MainKeyIndex.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/DataBaseVolumeIO.h"
#include "database/wordindex/WordPlaces.h"
#include "database/wordindex/WordPlacesChanges.h"
#include "docmodel/DocTextField.h"
#include "search/SearchEngine.h"

namespace {

// The writer's calls for a run of documents, as the reading side made
// them: the words are read and walked on the calling thread (the volume is
// read by one thread at a time) while a second thread files the run before
// into the writer. Replayed in order, they are the very calls one thread
// would have made.
struct CallRun {
    enum Kind : uint8_t { kBegin, kField, kWord, kEnd, kDrop };
    struct Call {
        Kind kind;
        uint16_t check;
        uint32_t number;  // the document's, or the word's
        uint32_t block;   // the record's, or where the word starts in text
        uint64_t hash;    // the record's, or the word's length
    };
    std::vector<Call> calls;
    std::string text;  // the words, one after another

    void Clear() {
        calls.clear();
        text.clear();
    }
    static void Word(char* word, int32_t, int, uint32_t number, void* user) {
        auto& run = *static_cast<CallRun*>(user);
        const size_t length = strlen(word);
        run.calls.push_back({kWord, 0, number, uint32_t(run.text.size()), length});
        run.text.append(word, length);
    }
    // As one thread's loop: a call the writer refuses drops the document,
    // whose other calls are passed over.
    void ReplayInto(WordPlacesWriter& writer) const {
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& c = calls[i];
            try {
                switch (c.kind) {
                    case kBegin: writer.BeginDocument(c.number, c.block, c.check, c.hash); break;
                    case kField: writer.BeginField(); break;
                    case kWord: writer.AddWord(text.data() + c.block, size_t(c.hash), c.number); break;
                    case kEnd: writer.EndDocument(); break;
                    case kDrop: writer.DropDocument(); break;
                }
            } catch (const Error&) {
                writer.DropDocument();
                while (i + 1 < calls.size() && calls[i + 1].kind != kBegin) ++i;
            }
        }
    }
};

// Runs handed from the reading thread to the filing thread, a few at a
// time so that memory stays bounded; the filing thread's first failure
// stops both and is thrown on the reading side.
class CallRunQueue {
public:
    explicit CallRunQueue(WordPlacesWriter& writer) : writer(writer), filing([this] { File(); }) {}
    ~CallRunQueue() { Finish(); }

    // An empty run to fill, when the filing side still goes on.
    std::unique_ptr<CallRun> Take() {
        std::unique_lock<std::mutex> lock(guard);
        changed.wait(lock, [&] { return failure || !spare.empty() || made < kRuns; });
        if (failure) return nullptr;
        if (spare.empty()) {
            ++made;
            return std::make_unique<CallRun>();
        }
        std::unique_ptr<CallRun> run = std::move(spare.back());
        spare.pop_back();
        return run;
    }
    void Hand(std::unique_ptr<CallRun> run) {
        {
            std::lock_guard<std::mutex> lock(guard);
            full.push_back(std::move(run));
        }
        changed.notify_all();
    }
    // Waits for the filing side to end; throws what it threw.
    void Finish() {
        if (!filing.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(guard);
            ending = true;
        }
        changed.notify_all();
        filing.join();
    }
    void ThrowFailure() {
        if (failure) std::rethrow_exception(failure);
    }

private:
    static constexpr size_t kRuns = 4;

    void File() {
        for (;;) {
            std::unique_ptr<CallRun> run;
            {
                std::unique_lock<std::mutex> lock(guard);
                changed.wait(lock, [&] { return !full.empty() || ending; });
                if (full.empty()) return;
                run = std::move(full.front());
                full.pop_front();
            }
            try {
                run->ReplayInto(writer);
            } catch (...) {
                std::lock_guard<std::mutex> lock(guard);
                failure = std::current_exception();
                full.clear();
                changed.notify_all();
                return;
            }
            run->Clear();
            {
                std::lock_guard<std::mutex> lock(guard);
                spare.push_back(std::move(run));
            }
            changed.notify_all();
        }
    }

    WordPlacesWriter& writer;
    std::mutex guard;
    std::condition_variable changed;
    std::deque<std::unique_ptr<CallRun>> full;   // to file, in order
    std::vector<std::unique_ptr<CallRun>> spare;  // filed, to fill again
    size_t made = 0;
    bool ending = false;
    std::exception_ptr failure;
    std::thread filing;  // last: starts once the rest is made
};

void BuildWordPlaces(DataBaseVolume* volume, DataBase* database) {
    MainKeyIndex* key = volume->GetMainKey();
    if (!key) ThrowError(kErrInternal);
    std::vector<MainKeyIndex::Entry> entries;
    WordPlacesStamp stamp;
    {
        MainKeyReadLock lock(*key);
        stamp = WordPlacesStamp::Of(volume);
        const DocArray present(key->PresentSet());
        for (int32_t i = 0; i < present.Count(); ++i) {
            MainKeyIndex::Entry entry{};
            if (key->FindEntry(present.GetAt(uint32_t(i)), entry) && entry.block != MainKeyIndex::kNoRecord)
                entries.push_back(entry);
        }
    }
    WordPlacesWriter writer;
    {
        // Runs of about a megabyte: large enough that the threads seldom
        // wait on each other, small enough that a few bound the memory.
        constexpr size_t kRunCalls = size_t(1) << 15;
        CallRunQueue queue(writer);
        std::unique_ptr<CallRun> run;
        FindDoc doc(database);
        for (const MainKeyIndex::Entry& entry : entries) {
            if (!run && !(run = queue.Take())) break;
            try {
                const uint64_t hash = WordPlacesRecordHash(volume, entry.block);
                DataBaseVolumeIODoc record(volume, entry.block);
                if (record.Check() != entry.check) continue;
                doc.ReadFromRecord(record);
                if (doc.Number() != entry.number) continue;
                run->calls.push_back({CallRun::kBegin, entry.check, entry.number, entry.block, hash});
                // The fields the check of a document scans, in its order.
                for (TavrixField* f = doc.FindFieldOfType(kTextFieldType); f && f->TypeCode() == kTextFieldType;
                     f = doc.NextField(f)) {
                    auto* text = dynamic_cast<FindDocTextField*>(f);
                    if (!text) continue;
                    run->calls.push_back({CallRun::kField, 0, 0, 0, 0});
                    uint32_t counter = 0;
                    text->ForEachWord(&CallRun::Word, volume, 1, &counter, 1, run.get());
                }
                run->calls.push_back({CallRun::kEnd, 0, 0, 0, 0});
            } catch (const Error&) {
                // Not in the file: the search checks it with its text.
                run->calls.push_back({CallRun::kDrop, 0, 0, 0, 0});
            }
            doc.Clear();
            if (run->calls.size() >= kRunCalls) queue.Hand(std::move(run));
        }
        if (run) queue.Hand(std::move(run));
        queue.Finish();
        queue.ThrowFailure();
    }
    {
        // Changed meanwhile, or perhaps by a save that ended half-way: the
        // entries hold one by one, not as a whole.
        MainKeyReadLock lock(*key);
        if (!(WordPlacesStamp::Of(volume) == stamp) || WordPlacesChangeUnderWay(volume, stamp))
            stamp = WordPlacesStamp{};
    }
    writer.Write(WordPlacesPath(volume).c_str(), stamp);
}

}  // namespace

void RegisterWordPlacesBuilder() { SetWordPlacesBuilder(BuildWordPlaces); }
