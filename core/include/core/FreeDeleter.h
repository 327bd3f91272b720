#pragma once

#include <cstdlib>

struct FreeDeleter { void operator()(void* p) const { std::free(p); } };
