// Percent: the progress percentage of a long run, halving both counts until done * 100 fits in 32 bits.
#include "core/Percent.h"

uint32_t Percent(uint32_t done, uint32_t total) {
    while (total >= 0xFFFFF) {
        done >>= 1;
        total >>= 1;
    }
    return done * 100 / total;
}
