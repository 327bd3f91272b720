// The Error a piece of test code raises.
#pragma once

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
