#include "autolink/Method.h"

#include <cstdlib>
#include <map>

namespace {

std::map<int32_t, MethodFactory>& Kinds() {
    static std::map<int32_t, MethodFactory> kinds;
    return kinds;
}

}  // namespace

Method::Method(AutoLinker& engine, int32_t kind, int32_t key) : engine(engine), kind(kind), key(key) {}

Method::~Method() { FreeTokens(); }

int Method::IsReady() { return !notReady; }

int Method::LinkSpan(MapStringsUser&, int32_t, int32_t, DocObjText&, DataBase*) { return 0; }

int Method::LoadRules() { return 1; }

int Method::Reserved() { return 1; }

int Method::FindCandidate(MapStringsUser&, int32_t, int32_t) { return 0; }

int Method::MatchRules(MapStringsUser&, int32_t, int32_t, int32_t) { return 0; }

int Method::PlaceLink(DocObjText&, MapStringsUser&, int32_t, int32_t, int32_t, int32_t, int32_t phraseEnd,
                      int32_t& linkEnd) {
    linkEnd = phraseEnd;
    return 0;
}

uint32_t Method::FindTarget(MapStringsUser&, int32_t&, int32_t, int32_t, int32_t, int32_t phraseEnd,
                            int32_t& linkEnd) {
    linkEnd = phraseEnd;
    return 0;
}

void Method::FreeTokens() {
    for (MethodToken& token : tokens) {
        free(token.text);
        token = MethodToken{};
    }
}

void RegisterMethodKind(int32_t kind, MethodFactory factory) {
    if (factory)
        Kinds()[kind] = factory;
    else
        Kinds().erase(kind);
}

MethodFactory MethodKindFactory(int32_t kind) {
    auto it = Kinds().find(kind);
    return it == Kinds().end() ? nullptr : it->second;
}
