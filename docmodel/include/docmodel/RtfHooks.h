// What document objects need to write themselves as RTF. The writer lives
// in a higher library: it derives its output state from RtfSink and
// registers one writer per object type code at start-up. Until a writer is
// registered for a type, objects of that type write nothing.
//
// The RTF reader lives there too and registers itself here for those below
// it (the viewer's paste of "Rich Text Format"); until then there is none.
// So does the whole-document writer (the document windows' "All").
//
// One thread.
#pragma once

#include <cstdint>
#include <memory>

class DataBase;
class Doc;
class Stream;
class DocObject;
class TavrixFields;
struct RunContext;

// The output state of one RTF writing run (the writer's own class).
class RtfSink {
public:
    virtual ~RtfSink() = default;
};

// Told how many positions (text positions, list items) were passed.
struct RtfProgress {
    void (*step)(void* data, uint32_t passed) = nullptr;
    void* data = nullptr;
    void Tell(uint32_t passed) const {
        if (step) step(data, passed);
    }
};

// What a run passes to every object it writes.
struct RtfWriteContext {
    DataBase* database = nullptr;   // for list lines; not owned
    RunContext* formContext = nullptr;
    int markers = 0;                // hidden markers wanted
    const RtfProgress* progress = nullptr;
};

// Positions are one-based inside the object: start 0 is its beginning, end
// 0xFFFFFFFF its end.
using RtfObjectWriter = void (*)(DocObject& object, RtfSink& output, uint32_t start, uint32_t end,
                                 const RtfWriteContext& context);
void SetRtfObjectWriter(uint16_t typeCode, RtfObjectWriter writer);
// Null when none is registered for the code.
RtfObjectWriter GetRtfObjectWriter(uint16_t typeCode);

// How much of the system's own hidden structure a reading takes: all of it
// from the system's own files, none of "#N", "#J" and "#F" from RTF that
// another program wrote.
enum class RtfReadMode { kFull, kForeign };

// Reads input into target; answers the form document the RTF carried (the
// caller owns it), null when none. Errors: 689 for invalid RTF, 615, 652,
// the input's; target then keeps what was built.
using RtfDocReader = std::unique_ptr<Doc> (*)(Doc& target, Stream& input, const RtfProgress* progress,
                                              RtfReadMode mode);
void SetRtfDocReader(RtfDocReader reader);
// Null until the reader is registered.
RtfDocReader CurrentRtfDocReader();

// Writes document whole: its number, form's stored fields (when given), the
// text fields of fieldList (ended by 0) in that order, and every other
// field, as the RTF reader takes them back. Answers the writer's result.
// Errors: the target's, 600.
using RtfDocWriter = int (*)(Stream& target, Doc& document, TavrixFields* form, const uint16_t* fieldList,
                             DataBase* database, RunContext* formContext, int markers, const RtfProgress* progress);
void SetRtfDocWriter(RtfDocWriter writer);
// Null until the writer is registered.
RtfDocWriter CurrentRtfDocWriter();
