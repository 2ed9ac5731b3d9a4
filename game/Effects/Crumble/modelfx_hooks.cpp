// Two small model-particle hooks.
#include <cstring>

#include "game/Effects/Crumble/crumble.h"
#include "game/core/view.h"

// Sets a particle's alpha from a linked record, or writes the identity matrix for its model; a
// null link leaves the alpha as it was.
enum : u32 {
    SOURCE_LINK_WORD = 5,
    SOURCE_ALPHA_BYTE = 47,
};

s32 modelfx_alphaFromSource(ModelParticle* p) {
    u8* first;
    memcpy(&first, p->extra, sizeof first);
    if (first == nullptr) return 1;
    u8* source;
    memcpy(&source, first + SOURCE_LINK_WORD * 4, sizeof source);
    if (source == nullptr) return 1;
    // A source byte of 100 gives 229.7, cut to 229.
    p->t.alpha = (u8)(s32)(2.297f * (float)source[SOURCE_ALPHA_BYTE]);
    return 1;
}

s32 modelfx_identityMatrix(FixedMatrix* destination, ModelParticle*) {
    *destination = view_identityMatrix;
    return 1;
}
