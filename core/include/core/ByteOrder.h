// Little-endian integers in stored bytes (byte_order::Get16, Get32, Put16,
// Put32); the one copy is the platform layer's.
#pragma once

#include "platform/byteorder.h"
