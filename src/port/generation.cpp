// The per-thread choice of the coefficient generation.
#include "port/generation.h"

namespace kolve {

namespace {
thread_local Generation tl_generation = Generation::legacy;
}  // namespace

void set_generation(Generation g) { tl_generation = g; }
Generation generation() { return tl_generation; }

}  // namespace kolve
