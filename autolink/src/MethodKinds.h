// The table of method kinds the engine makes its methods from: the built-in
// kinds, and a factory registered in place of one (tests use that to run
// the engine over a method of their own).
#pragma once

#include <cstdint>

class AutoLinker;
class Method;

// Makes the method of a kind for a rules key; the method loads its rules.
using MethodFactory = Method* (*)(AutoLinker& engine, int32_t key);

// Registers the factory of a kind in place of the built-in one (replacing
// any before); null removes the registration, so the built-in kind serves
// again.
void RegisterMethodKind(int32_t kind, MethodFactory factory);
// The factory of a kind: the registered one, else the built-in one, else
// null.
MethodFactory MethodKindFactory(int32_t kind);
