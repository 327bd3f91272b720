// The deleter of smart pointers that hold blocks from malloc.
#pragma once

#include <cstdlib>

struct FreeDeleter { void operator()(void* p) const { std::free(p); } };
