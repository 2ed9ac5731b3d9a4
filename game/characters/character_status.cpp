// Break-apart status of characters and the decomposition of matrices.
#include "game/characters/character_status.h"

#include <string.h>

#include "game/characters/character_prepare.h"
#include "game/characters/character_slots.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "port_calltrace.h"
#include "port_fpu.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Breaks a character into flying pieces, one per selected joint, and splits matrices into
// position, angles and scales. character_setStatusMask files a request in the slot's record;
// character_updateStatus then waits for joint matrices, makes the pieces and runs them each frame.
// Pieces without a parent move and bounce, and the others ride on their parent joint. The posed
// pieces are written back over the character's joint matrices. When the timer ends, kinds 0 and 1
// free the character, while kind 2 keeps it and hides the lost parts.
GAME_BSS2 CharacterStatus characterStatus[STATUS_RECORDS];
GAME_BSS2 u32 characterStatus_listHead[2];

// Length of each kind's parent table, and also the number of pieces allocated for it.
const u8 statusJointCounts[STATUS_KINDS] = {27, 31, 45};

// Each entry names the joint a piece hangs on; 255 marks a free piece and 254 a joint that takes
// no part. A parent's index is lower than its child's in all three tables, and
// character_poseStatusPieces depends on that.
static const u8 statusParents0[27] = {254, 255, 255, 2,   3,  255, 5,   6,  255, 8,  9,  255, 11, 12,
                                      255, 255, 255, 16,  255, 18, 255, 20, 255, 22, 23, 24,  25};
static const u8 statusParents1[31] = {254, 254, 254, 255, 255, 4,   5,  6,  4,   8,  4,   10, 4,  4,  254, 254,
                                      254, 254, 3,   18,  19,  20,  255, 22, 23,  255, 25, 26, 255, 28, 29};
static const u8 statusParents2[45] = {254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
                                      254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255, 25,  26,  25,  28,
                                      25,  30,  254, 254, 254, 254, 255, 36,  37,  36,  39,  36,  41,  254, 255};
const u8* const statusParents[STATUS_KINDS] = {statusParents0, statusParents1, statusParents2};

// Joint masks as a low and a high word. The high word starts at joint 32, so 0x7F0, bits 4 to 10,
// means joints 36 to 42.
const u32 statusVariants[STATUS_VARIANTS][2] = {
    {0xFE000000u, 0},   // joints 25 to 31
    {0, 0x7F0u},        // joints 36 to 42
    {0, 0x1000u},       // joint 44
};

// Piece set-up per kind: coarse or fine randomness and the spreads.
struct StatusSetup {
    bool coarse;
    float spreadAcross;
    float spreadUp;
};
static const StatusSetup statusSetups[STATUS_KINDS] = {{false, 2.0f, 2.0f}, {true, 1.0f, 2.0f}, {true, 2.06f, 3.0f}};


static bool status_hasMatrices(const Character* ch) { return ch->joints != nullptr; }

static FloatMatrix* status_joint(Character* ch, s32 i) { return (FloatMatrix*)ch->joints + i; }

// The joints the kind's table holds that the character's skeleton has.
static s32 status_jointLimit(const Character* ch, s32 kind) {
    s32 n = statusJointCounts[kind];
    // A skeleton may have fewer bones than the table has joints, and taking the smaller number
    // keeps joint access within both.
    s32 bones = character_getBoneCount(ch->kind);
    return bones < n ? bones : n;
}

// Joint 44, for example, is bit 12 of the high word.
static bool status_selected(const CharacterStatus* st, s32 i) {
    return i < 32 ? (st->jointMaskLow >> i & 1) != 0 : (st->jointMaskHigh >> (i - 32) & 1) != 0;
}

void characterStatus_clearListHead() {
    characterStatus_listHead[0] = 0;
    characterStatus_listHead[1] = 0;
}

// Variants add up, because their masks are OR-ed into the record. An unknown variant or kind, or a
// slot without a record, changes nothing. A request made while pieces already exist keeps them and
// only adds the newly selected joints.
void character_setStatusMask(Character* ch, s32 kind, s32 variant) {
    s32 slot = character_slotOf(ch);
    if (slot < 0 || slot >= STATUS_RECORDS || kind < 0 || kind >= STATUS_KINDS) return;
    CharacterStatus* st = &characterStatus[slot];
    if (variant == STATUS_VARIANT_ALL) {
        st->jointMaskLow = 0xFFFFFFFFu;
        st->jointMaskHigh = 0xFFFFFFFFu;
    } else if (variant >= 0 && variant < STATUS_VARIANTS) {
        st->jointMaskLow |= statusVariants[variant][0];
        st->jointMaskHigh |= statusVariants[variant][1];
    } else {
        return;
    }
    st->kind = (u8)kind;
    st->state = STATUS_STATE_REQUESTED;
}

// Ends the status of one slot and lifts the view hiding that character_updateStatus set. The joint
// masks stay, so character_statusHasVariant still answers for the slot afterwards.
void character_clearStatus(s32 slot) {
    if (slot < 0 || slot >= STATUS_RECORDS) return;
    CharacterStatus* st = &characterStatus[slot];
    if (st->pieces != nullptr) heap_free(st->pieces);
    st->pieces = nullptr;
    st->state = STATUS_STATE_NONE;
    characters[slot].hiddenInViews &= (u8)~0x80;
}

// Resets every record, masks included. Unlike character_clearStatus it forgets the piece blocks
// without freeing them.
void character_clearStatusAll() {
    for (s32 i = 0; i < STATUS_RECORDS; i++) {
        characterStatus[i].pieces = nullptr;
        characterStatus[i].jointMaskLow = 0;
        characterStatus[i].jointMaskHigh = 0;
        characterStatus[i].state = STATUS_STATE_NONE;
    }
}

// True once a selected joint falls within the variant's mask; the whole variant needn't be
// selected. The slot isn't checked, so the caller must pass a valid one.
bool character_statusHasVariant(s32 kind, s32 variant, s32 slot) {
    (void)kind;
    if (variant < 0 || variant >= STATUS_VARIANTS) return false;
    const CharacterStatus* st = &characterStatus[slot];
    u32 low = statusVariants[variant][0], high = statusVariants[variant][1];
    if (low != 0 && (low & st->jointMaskLow) == 0) return false;
    if (high != 0) return (high & st->jointMaskHigh) != 0;
    return true;
}

// Records where a joint is at the moment of the break. A free piece keeps its world placement,
// while one with a parent is stored relative to it by multiplying with the parent's inverse, which
// character_poseStatusPieces later reverses.
void character_makeStatusPiece(s32 slot, s32 joint, StatusPiece* piece) {
    Character* ch = &characters[slot];
    const CharacterStatus* st = &characterStatus[slot];
    FloatMatrix m = *status_joint(ch, joint);
    u8 parent = statusParents[st->kind][joint];
    if (parent != STATUS_FREE_PIECE) {
        m.m[0][3] = 0.0f;
        m.m[1][3] = 0.0f;
        m.m[2][3] = 0.0f;
        m.m[3][3] = 1.0f;
        FloatMatrix inv, rel;
        mtx_invert3x3(status_joint(ch, parent), &inv);
        mtx_multiply(&m, &inv, &rel);
        m = rel;
    }
    mtx_decompose(&m, &piece->startPos[0], &piece->startPos[1], &piece->startPos[2], &piece->startAngles[0],
                  &piece->startAngles[1], &piece->startAngles[2], &piece->startScales[0], &piece->startScales[1],
                  &piece->startScales[2]);
    memcpy(piece->pos, piece->startPos, sizeof piece->pos);
    memcpy(piece->angles, piece->startAngles, sizeof piece->angles);
    memcpy(piece->scales, piece->startScales, sizeof piece->scales);
    // The starting direction points away from a spot 30 above the character's position. A free
    // piece 30 across and 70 up has the offset (30, 40, 0), length 50, and so the direction (0.6,
    // 0.8, 0). A zero length is left undivided.
    float d[3] = {piece->startPos[0] - ch->posX, piece->startPos[1] - (ch->posY + 30.0f),
                  piece->startPos[2] - ch->posZ};
    float len = port_sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (s32 k = 0; k < 3; k++) piece->velocity[k] = len != 0.0f ? d[k] / len : d[k];
}

void character_initStatusPiece(StatusPiece* piece, bool coarse, float spreadAcross, float spreadUp) {
    for (s32 k = 0; k < 3; k++) {
        // The coarse form yields only 127 or 255, the fine form anything from 0 to 255.
        u32 r = coarse ? (port_traced_random_bits() & 128) + 127 : port_traced_random_bits() & 255;
        float spread = k == 1 ? spreadUp : spreadAcross;
        // The constant is 7/255, so the direction is scaled by 2 to 2 + 7 * spread. With a spread
        // of 2 the fine form gives 2 to 16, the coarse one about 9 or exactly the top end.
        piece->velocity[k] *= 2.0f + (float)r * spread * 0.02745098f;
    }
    // Gives a spin between -4 and just under 4 degrees per tick on each axis.
    for (s32 k = 0; k < 3; k++) piece->spin[k] = (float)((s32)(port_traced_random_bits() & 255) - 128) * 0.03125f;
    piece->gravity = -0.3f;
}

// Calls fn for every made piece without a parent.
template <typename Fn>
static void status_forFreePieces(s32 slot, Fn fn) {
    CharacterStatus* st = &characterStatus[slot];
    if (st->pieces == nullptr) return;
    // The full table length is fine here even for a shorter skeleton, since the pieces beyond it
    // were never marked as made.
    s32 n = statusJointCounts[st->kind];
    for (s32 i = 0; i < n; i++) {
        StatusPiece* p = &st->pieces[i];
        if (p->made && statusParents[st->kind][i] == STATUS_FREE_PIECE) fn(p);
    }
}

// Positions use the speed from before this frame's gravity. With an upward speed of 10 and 2
// ticks, a piece rises 20 and its speed drops to 9.4.
void character_moveStatusPieces(s32 slot) {
    float t = (float)game_frameTicks;
    status_forFreePieces(slot, [t](StatusPiece* p) {
        p->pos[1] += p->velocity[1] * t;
        p->pos[0] += p->velocity[0] * t;
        p->velocity[1] += p->gravity * t;
        p->pos[2] += p->velocity[2] * t;
        for (s32 k = 0; k < 3; k++) p->angles[k] += p->spin[k] * t;
    });
}

void character_bounceStatusPieces(s32 slot) {
    collision_selectArea(0);
    status_forFreePieces(slot, [](StatusPiece* p) {
        // Zero gravity marks a piece that has come to rest, and it is not tested again.
        if (p->gravity == 0.0f) return;
        float g = (float)collision_groundHeightAt((s32)p->pos[0], (s32)p->pos[1], (s32)p->pos[2], nullptr) + 5.0f;
        if (p->pos[1] >= g) return;
        p->pos[1] = g;
        // A fall faster than 4 bounces back at half speed: -10 becomes 5, with 80 percent of the
        // sideways speed kept. Anything slower stops the piece for good, which ends an otherwise
        // endless row of small bounces.
        if (p->velocity[1] < -4.0f) {
            p->velocity[1] *= -0.5f;
            p->velocity[0] *= 0.8f;
            p->velocity[2] *= 0.8f;
            p->spin[0] = -p->spin[0];
            p->spin[2] = -p->spin[2];
            p->spin[1] *= 0.4f;
        } else {
            for (s32 k = 0; k < 3; k++) p->velocity[k] = p->spin[k] = 0.0f;
            p->gravity = 0.0f;
        }
    });
}

void character_poseStatusPieces(s32 slot) {
    Character* ch = &characters[slot];
    CharacterStatus* st = &characterStatus[slot];
    if (!status_hasMatrices(ch) || st->pieces == nullptr) return;
    s32 n = status_jointLimit(ch, st->kind);
    // Going upwards matters: a parent's matrix has already been rewritten for this frame when its
    // children multiply by it.
    for (s32 i = 0; i < n; i++) {
        StatusPiece* p = &st->pieces[i];
        if (!p->made) continue;
        u8 parent = statusParents[st->kind][i];
        FloatMatrix* out = status_joint(ch, i);
        if (parent == STATUS_FREE_PIECE) {
            mtx_rotationDegrees(out, p->angles[0], p->angles[1], p->angles[2]);
            mtx_scaleAxesSetTranslation(out, p->scales[0], p->scales[1], p->scales[2], p->pos[0], p->pos[1],
                                        p->pos[2]);
        } else {
            FloatMatrix s, r, t, a, b;
            mtx_scale(&s, p->scales[0], p->scales[1], p->scales[2]);
            mtx_rotationDegrees(&r, p->angles[0], p->angles[1], p->angles[2]);
            mtx_translation(&t, p->pos[0], p->pos[1], p->pos[2]);
            mtx_multiply(&s, &r, &a);
            mtx_multiply(&a, &t, &b);
            // The local placement is built as scale, turn, then shift, and the parent's matrix
            // goes on the right. A child's own values don't change in flight, so it keeps its
            // place on the moving parent.
            mtx_multiply(&b, status_joint(ch, parent), out);
        }
    }
}

// ---- Start and per-frame handlers of the kinds ----

static void status_start0(s32 slot) {
    CharacterStatus* st = &characterStatus[slot];
    st->timer = 120;
    // Replaces the upward speed that character_initStatusPiece chose with a whole number from -5
    // to 14.
    for (s32 i = 0; i < statusJointCounts[0]; i++)
        st->pieces[i].velocity[1] = (float)(port_traced_random_bits() % 20u) - 5.0f;
}

static void status_start1(s32 slot) {
    CharacterStatus* st = &characterStatus[slot];
    characters[slot].hiddenParts = 6;
    st->timer = 140;
    // Joint 4 is a free piece that several others hang on, so this throws that whole group
    // upwards.
    st->pieces[4].velocity[1] = 10.0f;
}

// Swaps hidden-part bits only for the variants that were selected, so the rest of the character
// keeps its looks.
static void status_start2(s32 slot) {
    CharacterStatus* st = &characterStatus[slot];
    Character* ch = &characters[slot];
    st->timer = 300;
    if (character_statusHasVariant(2, 0, slot)) ch->hiddenParts = (ch->hiddenParts & ~(1u << 9)) | 1u << 6;
    if (character_statusHasVariant(2, 1, slot)) ch->hiddenParts = (ch->hiddenParts & ~(1u << 8)) | 1u << 7;
    if (character_statusHasVariant(2, 2, slot)) ch->hiddenParts &= ~(1u << 10);
}

// Lowers the timer by the frame's ticks; true when it has run out.
static bool status_countDown(CharacterStatus* st) {
    st->timer = (s16)(st->timer - (s32)game_frameTicks);
    return st->timer <= 0;
}

static void status_frameFree(s32 slot) {
    character_bounceStatusPieces(slot);
    if (status_countDown(&characterStatus[slot])) character_free(&characters[slot], 1);
}

// Unlike the other kinds the character lives on. Its status is cleared and one hidden-part bit is
// set for each variant that broke off.
static void status_frame2(s32 slot) {
    character_bounceStatusPieces(slot);
    if (!status_countDown(&characterStatus[slot])) return;
    bool v0 = character_statusHasVariant(2, 0, slot);
    bool v1 = character_statusHasVariant(2, 1, slot);
    bool v2 = character_statusHasVariant(2, 2, slot);
    character_clearStatus(slot);
    Character* ch = &characters[slot];
    if (v0) ch->hiddenParts |= 1u << 3;
    if (v1) ch->hiddenParts |= 1u << 2;
    if (v2) ch->hiddenParts |= 1u << 1;
}

typedef void (*StatusHandler)(s32 slot);
static const StatusHandler statusStartHandlers[STATUS_KINDS] = {status_start0, status_start1, status_start2};
static const StatusHandler statusFrameHandlers[STATUS_KINDS] = {status_frameFree, status_frameFree, status_frame2};

// Steps a slot through requested, making and running. The tests follow one another, so a request
// whose matrices are ready gets through all three in one call. Without matrices or memory it
// returns and tries again on the next call.
void character_updateStatus(s32 slot) {
    if (slot < 0 || slot >= STATUS_RECORDS) return;
    CharacterStatus* st = &characterStatus[slot];
    Character* ch = &characters[slot];
    if (st->kind >= STATUS_KINDS) return;
    if (st->state == STATUS_STATE_REQUESTED) {
        // Set before the matrix test, so the bit already stands while the request waits.
        ch->hiddenInViews |= 0x80;
        if (!status_hasMatrices(ch)) return;
        st->state = STATUS_STATE_MAKING;
    }
    if (st->state == STATUS_STATE_MAKING) {
        if (!status_hasMatrices(ch)) return;
        s32 count = statusJointCounts[st->kind];
        if (st->pieces == nullptr) {
            st->pieces = (StatusPiece*)port_heap_alloc((u32)count * sizeof(StatusPiece), HEAP_TAG_LEVEL, 0,
                                                       HEAP_MODE_NULL);
            if (st->pieces == nullptr) return;
            // Only the made marks need clearing, as the other fields are filled when a piece is
            // made.
            for (s32 i = 0; i < count; i++) st->pieces[i].made = 0;
        }
        s32 limit = status_jointLimit(ch, st->kind);
        const StatusSetup* setup = &statusSetups[st->kind];
        for (s32 i = 0; i < limit; i++) {
            StatusPiece* p = &st->pieces[i];
            // Skipping made pieces lets a second request add joints without restarting those
            // already in flight.
            if (statusParents[st->kind][i] == STATUS_NOT_IN_STATE || !status_selected(st, i) || p->made) continue;
            character_makeStatusPiece(slot, i, p);
            character_initStatusPiece(p, setup->coarse, setup->spreadAcross, setup->spreadUp);
            p->made = 1;
        }
        // Comes after the pieces are set up, because the start handlers overwrite some of the
        // speeds.
        statusStartHandlers[st->kind](slot);
        st->state = STATUS_STATE_RUNNING;
    }
    if (st->state == STATUS_STATE_RUNNING) {
        statusFrameHandlers[st->kind](slot);
        // The frame handler may just have ended the status and freed the pieces, so the state is
        // checked again before they are moved and posed.
        if (st->state != STATUS_STATE_NONE) {
            character_moveStatusPieces(slot);
            character_poseStatusPieces(slot);
        }
    }
}

// ---- Matrix decomposition ----

void mtx_decompose(const FloatMatrix* m, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                   float* angleZ, float* scaleX, float* scaleY, float* scaleZ) {
    *posX = m->m[3][0];
    *posY = m->m[3][1];
    *posZ = m->m[3][2];
    float r[3][3], s[3];
    for (s32 i = 0; i < 3; i++) {
        float len = port_sqrtf(m->m[i][0] * m->m[i][0] + m->m[i][1] * m->m[i][1] + m->m[i][2] * m->m[i][2]);
        float k;
        // A row of zero length gets a tiny scale in place of 0, which avoids a division by zero
        // here.
        if (len == 0.0f) {
            s[i] = 0.0001f;
            k = 10000.0f;
        } else {
            s[i] = len;
            k = 1.0f / len;
        }
        for (s32 j = 0; j < 3; j++) r[i][j] = m->m[i][j] * k;
    }
    // The cross product of rows 1 and 2, dotted with row 0, is negative for a mirrored matrix,
    // which no rotation can express. Negating all rows and scales fixes that: a mirror in x alone
    // becomes three scales of -1 and a half turn about x.
    float cx = r[1][1] * r[2][2] - r[1][2] * r[2][1];
    float cy = r[1][2] * r[2][0] - r[1][0] * r[2][2];
    float cz = r[1][0] * r[2][1] - r[1][1] * r[2][0];
    if (r[0][0] * cx + r[0][1] * cy + r[0][2] * cz < 0.0f) {
        for (s32 i = 0; i < 3; i++) {
            s[i] = -s[i];
            for (s32 j = 0; j < 3; j++) r[i][j] = -r[i][j];
        }
    }
    // The angles are read for row vectors turned about x, then y, then z, where entry [0][2] is
    // minus the sine of the y turn.
    float ay = math_asinTable(-r[0][2]);
    float ax, az;
    // Straight up or down the table cosine need not come out exactly 0, but
    // the rows then hold no x turn (both z entries 0) and the general
    // formulas would lose the turn: such a matrix is taken as degenerate too.
    bool degenerate = math_cosine(ay) == 0.0f || (r[1][2] == 0.0f && r[2][2] == 0.0f);
    if (!degenerate) {
        ax = math_atan2(r[1][2], r[2][2]);
        az = math_atan2(r[0][1], r[0][0]);
    } else {
        // Straight up or down only the difference (or sum) of the x and z
        // turns shows; it all goes to x, with the sign the pitch gives it.
        float sp = -r[0][2] < 0.0f ? -1.0f : 1.0f;
        ax = math_atan2(sp * r[1][0], r[1][1]);
        az = 0.0f;
    }
    *angleX = ax * MATH_RAD_TO_DEG;
    *angleY = ay * MATH_RAD_TO_DEG;
    *angleZ = az * MATH_RAD_TO_DEG;
    *scaleX = s[0];
    *scaleY = s[1];
    *scaleZ = s[2];
}

// Does the same for a joint matrix, which the global flag says is stored in fixed or floating
// point. The pointer must match that flag, since the matrix itself isn't checked.
void mtx_decomposeJoint(const void* joint, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                        float* angleZ, float* scaleX, float* scaleY, float* scaleZ) {
    FloatMatrix m;
    if (mtx_jointMatricesFixed)
        mtx_fixedToFloat(&m, (const FixedMatrix*)joint);
    else
        m = *(const FloatMatrix*)joint;
    mtx_decompose(&m, posX, posY, posZ, angleX, angleY, angleZ, scaleX, scaleY, scaleZ);
}
