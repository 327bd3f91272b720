#include "script/StringObj.h"

#include <cstdlib>

#include "core/Arrays.h"
#include "core/Error.h"

constinit ClassPtr StringClass("String", nullptr);

StringObj::StringObj(const char* text_, Adopt adopt)
    : ValObj(StringClass.GetClass()),
      text(adopt == Adopt::kYes ? const_cast<char*>(text_) : StrDup(text_ ? text_ : "")) {}

StringObj::StringObj(uint32_t size) : ValObj(StringClass.GetClass()), text(nullptr) {
    text = static_cast<char*>(calloc(size ? size : 1, 1));
    if (!text) ThrowError(kErrNoMemory);
}

StringObj::~StringObj() { free(text); }
