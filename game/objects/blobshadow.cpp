// Blob shadows (object kind 75): a dark translucent square laid on the floor under a character or a prop.

#include "game/objects/blobshadow.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_fade.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/objects/quad.h"
#include "port_ram.h"

// The shadow pictures are game data that no table here names.
GAME_BSS2 u16 blobshadow_textureIds[BLOBSHADOW_IMAGES];
// These two remember the image and alpha last written to the display list, so a run of like
// shadows skips repeated commands. -1 matches no image index and no alpha from 0 to 255, so the
// first shadow after a reset writes both.
static GAME_DATA2 s16 blobshadow_cachedImage = -1;
static GAME_DATA2 s16 blobshadow_cachedAlpha = -1;

namespace {

// HEIGHT_BASE is added to the owner's height before HEIGHT_FAR is tested, so the far values begin
// above a real height of 600.
enum : s32 {
    CHARACTER_FULL_SIZE_KIND = 37,
    HEIGHT_BASE = 200,
    HEIGHT_FAR = 800,
    ALPHA_FAR = 40,
    ALPHA_NEAR_MAX = 160,
    FADE_STEP = 5,
};

// Listed in the ring order in which fxk75_update writes the corners; reordering one without the
// other twists the picture.
const s16 imageCoords[4][2] = {{2048, 0}, {0, 0}, {0, 2048}, {2048, 2048}};

}  // namespace

const DisplayListCommand blobshadow_leadList[] = {
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF},     // texturing on
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00000400},     // cull back
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_COMBINE, 0xFF97FF), 0xFF2DFEFF},
    {dl_word(DL_OP_PRIM_COLOUR), 0},
    {dl_word(DL_OP_ENV_COLOUR), 0},
    {dl_word(DL_OP_SET_TILE, 0x100000), 0x07000000},     // tile set-up
    {dl_word(DL_OP_ENDDL), 0},
};

// The owner is kept as a bare pointer and read again in each update, so it must stay valid as long
// as the shadow does. The mode decides whether it is cast to a Character or a Prop.
ObjectHeader* object_createKind75(s32 mode, void* owner, s32 imageIndex, s32 extended, s32 fadeIn) {
    // A shadow whose picture is not known would show nothing.
    if (imageIndex < 0 || imageIndex >= BLOBSHADOW_IMAGES || blobshadow_textureIds[imageIndex] == 0) return nullptr;
    const u32 size = extended ? BLOBSHADOW_EXTENDED_SIZE : BLOBSHADOW_SIZE;
    BlobShadow* b = (BlobShadow*)object_create(BLOBSHADOW_KIND, 0, size, 1, OBJECT_NO_OWNER, HEAP_MODE_REFUSE);
    if (b == nullptr) return nullptr;
    // Clears what follows the header, the extended tail included. It also leaves drawn at 0, so
    // nothing is shown before an update has succeeded.
    memset((u8*)b + sizeof(ObjectHeader), 0, size - sizeof(ObjectHeader));
    // Texture coordinates go into both parity sets once, because the updates rewrite only
    // positions and flags.
    for (s32 p = 0; p < 2; p++)
        for (s32 i = 0; i < 4; i++) b->vertices[p][i].s = imageCoords[i][0], b->vertices[p][i].t = imageCoords[i][1];
    b->owner = owner;
    b->mode = (u8)mode;
    b->image = (u8)imageIndex;
    b->fadeIn = (u8)(fadeIn & 1);
    b->alpha = 0;  // a fading-in shadow starts from nothing
    if (extended) {
        // The extended tail is nine halves: 314 - 296 = 18 bytes.
        s16* ext = (s16*)((u8*)b + BLOBSHADOW_SIZE);
        for (s32 i = 0; i < 9; i++) ext[i] = 32767;
    }
    return &b->head;
}

// Height 200 with base 40 gives h = 400, a factor of 0.1 and an alpha of 80. Height 700 gives h =
// 900, so the factor stops at 40 / 800 = 0.05 and the alpha at 40.
void blobshadow_sizeAndAlpha(float height, float base, float* factor, s32* alpha) {
    if (base == 0.0f) base = 1.0f;
    const float h = height + (float)HEIGHT_BASE;
    if (h > (float)HEIGHT_FAR) {
        *factor = base / (float)HEIGHT_FAR;
        *alpha = ALPHA_FAR;
        return;
    }
    *factor = base / h;
    // Both ends meet the fixed limits without a jump: 32000 / 200 = 160 on the floor and 32000 /
    // 800 = 40 at the far height.
    const s32 a = (s32)(32000.0f / h);
    *alpha = a < ALPHA_NEAR_MAX ? a : ALPHA_NEAR_MAX;
}

// The corner vector (ux, uz) on the floor plane, scaled to 100 x factor.
static void blobshadow_corner(BlobShadowVertex* v, float ux, float uz, float sx, float sz, float factor) {
    // The slopes lift the corner onto the floor plane. Dividing by the full length then keeps a
    // tilted square as large as a flat one: with sx = 1 and (ux, uz) = (100, 0), x and y each come
    // to about 70.7 x factor.
    float uy = ux * sx + uz * sz;
    float sq = ux * ux + uy * uy + uz * uz;
    if (sq < 10000.0f) sq = 10000.0f;
    if (sq > 1e8f) sq = 1e8f;
    const float k = 100.0f * factor / sqrtf(sq);
    v->x = (s16)(ux * k);
    v->y = (s16)(uy * k);
    v->z = (s16)(uz * k);
    v->flag = 0;
}

// Every early return leaves drawn at 0, which hides the shadow for this frame; only a run that
// reaches the end shows it.
void fxk75_update(ObjectHeader* inst, ObjectHeader*) {
    BlobShadow* b = (BlobShadow*)inst;
    b->drawn = 0;
    float ownerY, base;
    s32 turn = 0;
    s16 tri[9];
    bool haveTri = false;
    if (b->mode == BLOBSHADOW_MODE_CHARACTER) {
        const Character* ch = (const Character*)b->owner;
        if (ch == nullptr) return;
        b->floorX = ch->posX, b->floorZ = ch->posZ, b->floorY = ch->floorY;
        memcpy(tri, ch->groundTri, sizeof tri);
        haveTri = true;
        base = (float)ch->radius * ch->scaleX;
        // The heading's top byte counts 256 steps a turn. The extra 32 is an eighth of a turn,
        // needed because the vectors below point at corners, not sides: heading 0x4000 gives 64 +
        // 32 = 96.
        turn = (((u16)ch->heading >> 8) + 32) & 0xFF;
        // For this kind the height comes out as 0, so its shadow keeps full size and alpha however
        // high it rises.
        ownerY = ch->kind == CHARACTER_FULL_SIZE_KIND ? ch->floorY : ch->posY;
    } else {
        const Prop* p = (const Prop*)b->owner;
        if (p == nullptr || p->byte77 == 1) return;
        const float x = p->position[0], y = p->position[1], z = p->position[2];
        CollisionTri t = {};
        float floor = -10000.0f, liquid = 0.0f;
        u32 surface = 0;
        s32 set = 0;
        if (!collision_findFloor(&t, tri, &floor, &liquid, &surface, &set, 0, nullptr, x, y, z, y, -10000.0f, y))
            return;
        haveTri = true;
        b->floorX = x, b->floorZ = z, b->floorY = floor;
        base = (float)(p->sizeA & 0xFF) * 4.0f * p->scale[0];
        ownerY = y;
    }
    if (!haveTri || ownerY < b->floorY) return;
    float sx, sz;
    if (!math_planeSlopes(nullptr, tri, &sx, &sz)) return;
    float factor;
    s32 alpha;
    blobshadow_sizeAndAlpha(ownerY - b->floorY, base, &factor, &alpha);
    // A fading-in shadow ignores the alpha from its height: it climbs by 5 a tick, reaches 255
    // after 51 ticks and stays there.
    if (b->fadeIn & 1) {
        if (b->alpha != 255) {
            s32 a = b->alpha + FADE_STEP * (s32)game_frameTicks;
            // Only the top is held: math_clampByte would also raise a negative value.
            b->alpha = (u8)(a > 255 ? 255 : a);
        }
    } else {
        b->alpha = (u8)alpha;
    }
    // u and v are perpendicular and 100 long, so u, v, -u and -v are the corners of a square. A
    // prop's turn of 0 puts them on the z and x axes.
    const float sn = math_sinByte((u32)turn), cs = math_cosByte((u32)turn);
    const float ux = -100.0f * sn, uz = -100.0f * cs, vx = -100.0f * cs, vz = 100.0f * sn;
    // Only this frame's set is written, which leaves the one used by the previous frame's display
    // list untouched.
    BlobShadowVertex* v = b->vertices[game_frameParity & 1];
    blobshadow_corner(&v[0], ux, uz, sx, sz, factor);
    blobshadow_corner(&v[1], vx, vz, sx, sz, factor);
    blobshadow_corner(&v[2], -ux, -uz, sx, sz, factor);
    blobshadow_corner(&v[3], -vx, -vz, sx, sz, factor);
    b->drawn = 1;
}

DisplayListCommand* fxk75_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    BlobShadow* b = (BlobShadow*)inst;
    // Without its picture a shadow has nothing to show.
    if (!b->drawn || b->image >= BLOBSHADOW_IMAGES || blobshadow_textureIds[b->image] == 0) return gfx;
    const s32 parity = game_frameParity & 1;
    FixedMatrix* m = &b->matrices[parity];
    // Vertices are relative to the floor point, so this translation alone places the shadow in the
    // world.
    mtx_translationFixed(m, b->floorX, b->floorY, b->floorZ);
    gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), (u32)(uintptr_t)m);
    if (b->image != blobshadow_cachedImage) {
        const u32 address =
            texture_getAddress(blobshadow_textureIds[b->image], nullptr, BLOBSHADOW_TEXTURE_PRIORITY, 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), address);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x077FF000);  // 2048 texels
        blobshadow_cachedImage = b->image;
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFF9FF), 0);  // cull bits cleared
    s32 ownerAlpha;
    if (b->mode == BLOBSHADOW_MODE_CHARACTER) {
        ownerAlpha = character_getChannelAlpha((const Character*)b->owner, view);
    } else {
        // Props are drawn whole in every view.
        ownerAlpha = 255;
    }
    // Adding 255 before the shift keeps full opacity exact: 160 with an owner alpha of 255 stays
    // 160, with 128 it becomes 80, and with 0 it becomes 0.
    const s32 alpha = (b->alpha * ownerAlpha + 255) >> 8;
    if (alpha != blobshadow_cachedAlpha) {
        // The colour word carries only the alpha in its low byte, so red, green and blue are 0 and
        // the square darkens the floor.
        gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100), (u32)alpha);
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        blobshadow_cachedAlpha = (s16)alpha;
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 0x004008), (u32)(uintptr_t)b->vertices[parity]);
    gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 0x000204), 0x00000406);
    return dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
}

// Forgetting the cached state makes the next run load its picture and alpha again, whatever was
// drawn in between. The identity matrix takes the last shadow's translation off whatever follows.
DisplayListCommand* fxk75_drawEnd(DisplayListCommand* gfx, s32, s32) {
    blobshadow_cachedImage = -1;
    blobshadow_cachedAlpha = -1;
    return dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), (u32)(uintptr_t)&view_identityMatrix);
}
