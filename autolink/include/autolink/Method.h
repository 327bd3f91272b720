// The base of the recognition methods of automatic linking. A method finds
// references of one kind in a region of a paragraph, resolves each to a
// cited document and has the link written. The engine makes methods by
// kind through the table of kinds below, which the method kinds fill.
//
// The nine virtual operations keep this order in every kind.
#pragma once

#include <cstdint>

class AutoLinker;
class DataBase;
class DocObjText;
class MapStringsUser;

// One token of the reference being matched.
struct MethodToken {
    char* text = nullptr;   // owned
    int32_t position = 0;
    int32_t length = 0;
};

class Method {
public:
    static constexpr uint32_t kSlots = 24;

    Method(AutoLinker& engine, int32_t kind, int32_t key);
    Method(const Method&) = delete;
    Method& operator=(const Method&) = delete;
    virtual ~Method();

    // 1 when the rules were loaded.
    virtual int IsReady();
    // Links the references in [start, end] of the paragraph's text; 1 when
    // at least one link was placed. The base places none: the key-word
    // walk belongs to the phrase methods.
    virtual int LinkSpan(MapStringsUser& text, int32_t start, int32_t end, DocObjText& paragraph, DataBase* database);
    // 1 on success; the base loads nothing.
    virtual int LoadRules();
    // Answers 1; not used.
    virtual int Reserved();
    // Finds the next key word in [from, to]; 1 when found.
    virtual int FindCandidate(MapStringsUser& text, int32_t from, int32_t to);
    // The longest phrase that continues the key word; 1 when found.
    virtual int MatchRules(MapStringsUser& text, int32_t from, int32_t to, int32_t keyIndex);
    // Resolves the target and has the link written; 1 when a target was
    // found; linkEnd is where the walk goes on.
    virtual int PlaceLink(DocObjText& paragraph, MapStringsUser& text, int32_t regionEnd, int32_t keyIndex,
                          int32_t phraseIndex, int32_t linkStart, int32_t phraseEnd, int32_t& linkEnd);
    // The target document of the reference (0 none); the base finds none.
    virtual uint32_t FindTarget(MapStringsUser& text, int32_t& linkStart, int32_t regionEnd, int32_t keyIndex,
                                int32_t phraseIndex, int32_t phraseEnd, int32_t& linkEnd);

    int32_t Kind() const { return kind; }
    int32_t Key() const { return key; }
    AutoLinker& Engine() const { return engine; }
    // Frees the token strings of the current reference.
    void FreeTokens();

    int32_t refine = 1;         // the engine refines this method's links
    int32_t splitterOption = 1; // passed to the word walk
    int32_t notReady = 0;       // LoadRules failed

    // Candidate state.
    int32_t keyIndex = 0;
    int32_t keyPosition = 0;
    int32_t found = 0;
    int32_t candidateEnd = 0;
    int32_t lastWord = 0;
    int32_t wordPositions[kSlots] = {};
    MethodToken tokens[kSlots];

protected:
    AutoLinker& engine;  // not owned
    int32_t kind;
    int32_t key;         // the rules key
};

// Makes the method of a kind for a rules key; the method loads its rules.
using MethodFactory = Method* (*)(AutoLinker& engine, int32_t key);

// Registers the factory of a kind (replacing any before); null removes it.
void RegisterMethodKind(int32_t kind, MethodFactory factory);
// The factory of a kind, null when none is registered.
MethodFactory MethodKindFactory(int32_t kind);
