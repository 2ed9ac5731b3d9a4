// The characters' break-apart status is not ported yet.
#include "game/characters/status.h"

void mtx_decompose(const FloatMatrix* m, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                   float* angleZ, float* scaleX, float* scaleY, float* scaleZ) {
    port_not_ported("mtx_decompose");
}
