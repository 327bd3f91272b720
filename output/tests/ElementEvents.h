// A scripted element stream for the event writers' tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "docmodel/DocElements.h"

namespace element_events {

struct Ev {
    enum Kind { Start, End, Text } kind;
    uint32_t type = 0;
    std::vector<std::pair<uint32_t, uintptr_t>> attrs = {};
    std::string text = {};
    std::vector<std::pair<uint32_t, void*>> natives = {};
};

inline Ev S(uint32_t type, std::vector<std::pair<uint32_t, uintptr_t>> attrs = {},
            std::vector<std::pair<uint32_t, void*>> natives = {}) {
    return Ev{Ev::Start, type, std::move(attrs), {}, std::move(natives)};
}
// An end event with attributes ends with an element of its own; without,
// with the start's element.
inline Ev E(uint32_t type, std::vector<std::pair<uint32_t, uintptr_t>> attrs = {}) {
    return Ev{Ev::End, type, std::move(attrs)};
}
inline Ev T(const std::string& text) { return Ev{Ev::Text, 0, {}, text}; }

// StartDocument, the events, EndDocument. Characters come with an offset
// into a larger buffer, as the producers give them.
inline void Play(DocHandler<TavDocElem>& handler, const std::vector<Ev>& events) {
    std::vector<std::unique_ptr<TavDocElem>> open;
    handler.StartDocument();
    for (const Ev& e : events) {
        if (e.kind == Ev::Text) {
            const std::string padded = "xx" + e.text;
            handler.Characters(padded.data(), 2, uint32_t(e.text.size()));
            continue;
        }
        if (e.kind == Ev::Start) {
            auto el = std::make_unique<TavDocElem>(e.type);
            for (auto& [id, v] : e.attrs) el->attributes.Add(id, v);
            for (auto& [id, p] : e.natives) el->natives.Add(id, p);
            handler.StartElement(*el);
            open.push_back(std::move(el));
            continue;
        }
        if (e.attrs.empty()) {
            handler.EndElement(*open.back());
        } else {
            TavDocElem end(open.back()->type);
            for (auto& [id, v] : e.attrs) end.attributes.Add(id, v);
            handler.EndElement(end);
        }
        open.pop_back();
    }
    handler.EndDocument();
}

}  // namespace element_events
