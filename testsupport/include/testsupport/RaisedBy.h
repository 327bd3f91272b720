// The Error a piece of test code raises. Header only: tests that include it
// link the core library anyway.
#pragma once

#include <cstdint>
#include <string>

#include "core/Error.h"

struct Raised {
    int32_t code = 0;  // 0 when nothing was raised
    int32_t argument = 0;
    std::string text;
};

template <class F>
Raised RaisedBy(F f) {
    try {
        f();
    } catch (const Error& e) {
        return {e.Code(), e.Argument(), e.Text() ? e.Text() : ""};
    }
    return {};
}

// The code of the Error f raises, 0 when it raises none.
template <class F>
int32_t CodeOf(F f) {
    return RaisedBy(f).code;
}
