// Cutscene tracks: each column's 17 state floats, evaluated every frame from
// its path (placed by the progress channel, in percent of the path's arc
// length) and its 15 parameter channels; and the anchor that places a whole
// cutscene in the world.
//
// A path is a chain of straight and Catmull-Rom segments. A curved segment's
// arc length is approximated by the chords between its points at t = 0,
// 0.01, ..., 1.00 (t advanced by adding 0.01 as a float, so that the sum is
// the same at the start and when the segment is entered); a point at a
// distance is found through those 101 samples and interpolated linearly
// between the two around it.
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/flow/cutscene.h"
#include "game/levels/prop_find.h"
#include "port_fpu.h"

enum : s32 {
    CUTSCENE_CH_PROGRESS = 10,
    CUTSCENE_CH_HEADING = 7,
    CUTSCENE_SEGMENT_NONE = 255,
    CUTSCENE_LINK_FACE_PATH = 0,  // link slot 0 set: the actor faces along its path
};

#define CUTSCENE_STEP 0.01f
#define CUTSCENE_DEGREES 57.295776f

// The state float of each channel (10, the progress, is not stored).
static const s8 cutscene_channelFloat[CUTSCENE_CHANNELS] = {11, 9, 10, 8, 7, 6, 5, 4, 3, 13, -1, 14, 16, 15, 12};

// ---- Segments ----

static void cutscene_controlPoints(const CutscenePathKey* path, s32 n, s32 k, float p[4][3]) {
    s32 idx[4] = {k > 0 ? k - 1 : k, k, k + 1, k + 2 < n ? k + 2 : k + 1};
    for (s32 i = 0; i < 4; i++) {
        p[i][0] = path[idx[i]].x;
        p[i][1] = path[idx[i]].y;
        p[i][2] = path[idx[i]].z;
    }
}

static void cutscene_segmentCoefficients(const CutscenePathKey* path, s32 n, s32 k, float coef[12]) {
    float p[4][3];
    cutscene_controlPoints(path, n, k, p);
    for (s32 a = 0; a < 3; a++) {
        coef[a] = p[1][a];
        coef[3 + a] = -0.5f * p[0][a] + 0.5f * p[2][a];
        coef[6 + a] = p[0][a] - 2.5f * p[1][a] + 2.0f * p[2][a] - 0.5f * p[3][a];
        coef[9 + a] = -0.5f * p[0][a] + 1.5f * p[1][a] - 1.5f * p[2][a] + 0.5f * p[3][a];
    }
}

static void cutscene_curvePoint(const float coef[12], float t, float out[3]) {
    for (s32 a = 0; a < 3; a++) out[a] = coef[a] + (coef[3 + a] + (coef[6 + a] + coef[9 + a] * t) * t) * t;
}

static float cutscene_distance(const float a[3], const float b[3]) {
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return port_sqrtf(dx * dx + dy * dy + dz * dz);
}

static void cutscene_keyPoint(const CutscenePathKey* k, float out[3]) {
    out[0] = k->x;
    out[1] = k->y;
    out[2] = k->z;
}

// Sums the 100 chords of a curved segment; with a table, stores the running
// sum after `start` at each sample.
static float cutscene_curveLength(const float coef[12], float start, float* table) {
    float prev[3], cur[3];
    cutscene_curvePoint(coef, 0.0f, prev);
    float length = start, t = 0.0f;
    if (table != nullptr) table[0] = start;
    for (s32 i = 1; i < CUTSCENE_TABLE_POINTS; i++) {
        t += CUTSCENE_STEP;
        cutscene_curvePoint(coef, t, cur);
        length += cutscene_distance(prev, cur);
        if (table != nullptr) table[i] = length;
        memcpy(prev, cur, sizeof prev);
    }
    return length;
}

void cutscene_buildPathLengths(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    s32 n = s->pathCounts[column];
    CutscenePathCache* cache = &s->caches[column];
    if (n < 2) return;
    const CutscenePathKey* path = s->paths[column];
    cache->segment = CUTSCENE_SEGMENT_NONE;
    float length = 0.0f;
    for (s32 k = 0; k <= n - 2; k++) {
        cache->lengths[k] = length;
        if (path[k].straight != 0) {
            float a[3], b[3];
            cutscene_keyPoint(&path[k], a);
            cutscene_keyPoint(&path[k + 1], b);
            length += cutscene_distance(a, b);
        } else {
            float coef[12];
            cutscene_segmentCoefficients(path, n, k, coef);
            length = cutscene_curveLength(coef, length, nullptr);
        }
    }
    cache->lengths[n - 1] = length;
    cache->total = length;
}

// Makes segment k the cached one (its coefficients and arc-length table).
// The cached index is a byte with 255 for none: segments from 255 on are
// never taken as cached but built each time they are entered (in the byte,
// 255 reads as none and 256 as segment 0).
static void cutscene_enterSegment(s32 column, s32 k, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePathCache* cache = &s->caches[column];
    if (k < CUTSCENE_SEGMENT_NONE && cache->segment == k) return;
    const CutscenePathKey* path = s->paths[column];
    if (path[k].straight == 0) {
        cutscene_segmentCoefficients(path, s->pathCounts[column], k, cache->coef);
        cutscene_curveLength(cache->coef, cache->lengths[k], cache->table);
    }
    cache->segment = k < CUTSCENE_SEGMENT_NONE ? (u8)k : (u8)CUTSCENE_SEGMENT_NONE;
}

// The index m of an ascending table of n entries with table[m] <= d <
// table[m + 1]: 0 below table[1], n - 2 from table[n - 2] on.
static s32 cutscene_findBelow(const float* table, s32 n, float d) {
    s32 lo = 0, hi = n - 2;
    while (lo < hi) {
        s32 mid = (lo + hi + 1) / 2;
        if (table[mid] <= d)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The segment k with lengths[k] <= s < lengths[k + 1]; -1 at or past the end.
static s32 cutscene_findSegment(const float* lengths, s32 n, float d) {
    if (!(d < lengths[n - 1])) return -1;
    return cutscene_findBelow(lengths, n, d);
}

// The table index m with table[m] <= d < table[m + 1].
static s32 cutscene_findSample(const float* table, float d) {
    return cutscene_findBelow(table, CUTSCENE_TABLE_POINTS, d);
}

// The point at a progress and the direction of travel there (the two points
// around it, a before b).
static void cutscene_pathAt(s32 column, float progress, s32 slot, float out[3], float a[3], float b[3]) {
    CutsceneSlot* s = &cutscene_slots[slot];
    s32 n = s->pathCounts[column];
    const CutscenePathKey* path = s->paths[column];
    cutscene_keyPoint(&path[0], out);
    memcpy(a, out, 12);
    memcpy(b, out, 12);
    if (n < 2) return;
    CutscenePathCache* cache = &s->caches[column];
    if (progress < 0.0f) progress = 0.0f;
    if (progress > 100.0f) progress = 100.0f;
    float d = progress * cache->total * 0.01f;
    s32 k = cutscene_findSegment(cache->lengths, n, d);
    if (k < 0) {
        // The end of the path: its last point, facing along the last segment.
        cutscene_keyPoint(&path[n - 1], out);
        k = n - 2;
        cutscene_enterSegment(column, k, slot);
        if (path[k].straight != 0) {
            cutscene_keyPoint(&path[k], a);
            cutscene_keyPoint(&path[k + 1], b);
        } else {
            cutscene_curvePoint(cache->coef, 0.99f, a);
            cutscene_curvePoint(cache->coef, 1.0f, b);
        }
        return;
    }
    cutscene_enterSegment(column, k, slot);
    if (path[k].straight != 0) {
        cutscene_keyPoint(&path[k], a);
        cutscene_keyPoint(&path[k + 1], b);
        float span = cache->lengths[k + 1] - cache->lengths[k];
        float f = span != 0.0f ? (d - cache->lengths[k]) / span : 0.0f;
        for (s32 i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * f;
        return;
    }
    s32 m = cutscene_findSample(cache->table, d);
    cutscene_curvePoint(cache->coef, CUTSCENE_STEP * m, a);
    cutscene_curvePoint(cache->coef, CUTSCENE_STEP * (m + 1), b);
    float span = cache->table[m + 1] - cache->table[m];
    float f = span != 0.0f ? (d - cache->table[m]) / span : 0.0f;
    for (s32 i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * f;
}

void cutscene_pathPoint(s32 column, float* outX, float* outY, float* outZ, float progress, s32 slot) {
    float p[3], a[3], b[3];
    cutscene_pathAt(column, progress, slot, p, a, b);
    *outX = p[0];
    *outY = p[1];
    *outZ = p[2];
}

void cutscene_pathHeading(s32 column, float* outHeading, s32 slot, float progress) {
    float p[3], a[3], b[3];
    cutscene_pathAt(column, progress, slot, p, a, b);
    // The actor's heading of the way back along the path: a character actor
    // turns by half a turn more (its heading is the actor's plus 180), so
    // that it faces the way it goes.
    float h = math_atan2(a[0] - b[0], a[2] - b[2]) * CUTSCENE_DEGREES;
    if (h < 0.0f) h += 360.0f;
    if (h >= 360.0f) h -= 360.0f;
    *outHeading = h;
}

// ---- Channels ----

static void cutscene_defaults(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    float* f = s->states[column].f;
    if (s->pathCounts[column] > 0) {
        f[0] = s->paths[column][0].x;
        f[1] = s->paths[column][0].y;
        f[2] = s->paths[column][0].z;
    } else {
        f[0] = f[1] = f[2] = 0.0f;
    }
    f[14] = 0.0f;
    s32 kind = s->actors[column].kind;
    if (kind == CUTSCENE_ACTOR_FREE) {
        f[3] = 64.0f, f[4] = 0.0f, f[5] = 20.0f, f[6] = 255.0f, f[7] = 62.5f, f[8] = 50.0f;
        f[9] = f[10] = f[11] = 0.0f;
        f[13] = 0.0f;
        return;
    }
    f[3] = 0.0f;
    f[4] = cutscene_player.anchorTurn;
    f[5] = 0.0f;
    f[6] = f[7] = f[8] = CUTSCENE_UNSET;
    f[9] = f[10] = f[11] = 0.0f;
    f[12] = f[15] = f[16] = CUTSCENE_UNSET;
    if (kind == CUTSCENE_ACTOR_CAMERA) f[13] = CUTSCENE_UNSET;
    if (kind == CUTSCENE_ACTOR_CHARACTER) f[13] = 255.0f;
    if (kind == CUTSCENE_ACTOR_PROP) f[6] = f[7] = f[8] = CUTSCENE_UNSET, f[13] = 255.0f;
    if (kind == CUTSCENE_ACTOR_SCENERY) f[6] = f[7] = 32.0f, f[13] = 1.0f;
}

// The value of one channel at time t; 0 when the channel has no key.
static s32 cutscene_channelValue(const CutsceneParamKey* keys, s32 n, s32 channel, s32 t, float* out) {
    s32 prevPrev = -1, prev = -1, next = -1, nextNext = -1;
    for (s32 i = 0; i < n; i++) {
        if (keys[i].channel != channel) continue;
        if (keys[i].time < t) {
            prevPrev = prev;
            prev = i;
        } else if (next < 0) {
            next = i;
        } else if (nextNext < 0) {
            nextNext = i;
        }
    }
    if (prev < 0 && next < 0) return 0;
    if (prev < 0) {
        *out = keys[next].value;
        return 1;
    }
    if (next < 0) {
        *out = keys[prev].value;
        return 1;
    }
    const CutsceneParamKey* p = &keys[prev];
    const CutsceneParamKey* q = &keys[next];
    float f = (float)(t - p->time) / (float)(q->time - p->time);
    if (p->linear != 0) {
        *out = p->value + (q->value - p->value) * f;
        return 1;
    }
    float v[4] = {prevPrev >= 0 ? keys[prevPrev].value : p->value, p->value, q->value,
                  nextNext >= 0 ? keys[nextNext].value : q->value};
    *out = math_catmullRom(v, 0, f);
    return 1;
}

void cutscene_updateTracks(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (cutscene_runningOf(slot) != 1) return;
    cutscene_player.actorLock = 0;
    for (s32 c = 0; c < s->actorCount; c++) {
        cutscene_defaults(c, slot);
        float* f = s->states[c].f;
        float progress = 0.0f;
        if (s->params[c] != nullptr && s->paramCounts[c] > 0) {
            for (s32 ch = 0; ch < CUTSCENE_CHANNELS; ch++) {
                float v;
                if (!cutscene_channelValue(s->params[c], s->paramCounts[c], ch, s->time, &v)) continue;
                if (ch == CUTSCENE_CH_PROGRESS) {
                    progress = v;
                } else if (ch == CUTSCENE_CH_HEADING) {
                    if (s->links[c * CUTSCENE_LINK_SLOTS + CUTSCENE_LINK_FACE_PATH] == CUTSCENE_LINK_EMPTY)
                        f[CUTSCENE_F_HEADING] = v;
                } else {
                    f[cutscene_channelFloat[ch]] = v;
                }
            }
        }
        if (s->links[c * CUTSCENE_LINK_SLOTS + CUTSCENE_LINK_FACE_PATH] != CUTSCENE_LINK_EMPTY &&
            s->pathCounts[c] > 0)
            cutscene_pathHeading(c, &f[CUTSCENE_F_HEADING], slot, progress);
        if (s->pathCounts[c] > 0) cutscene_pathPoint(c, &f[0], &f[1], &f[2], progress, slot);
    }
    cutscene_player.actorLock = 1;
}

// ---- Placement ----

void cutscene_setPlacementTarget(s32 x, s32 y, s32 z, float heading, s32 next) {
    CutscenePlayer* p = &cutscene_player;
    if (next) {
        cutscene_setNextPlacementTarget(x, y, z, heading);
        return;
    }
    p->target[0] = (s16)x, p->target[1] = (s16)y, p->target[2] = (s16)z;
    p->targetHeading = heading;
    p->targetGiven = 1;
}

void cutscene_setNextPlacementTarget(s32 x, s32 y, s32 z, float heading) {
    CutscenePlayer* p = &cutscene_player;
    p->nextTarget[0] = (s16)x, p->nextTarget[1] = (s16)y, p->nextTarget[2] = (s16)z;
    p->nextTargetHeading = heading;
}

void cutscene_targetFromCharacter(Character* ch, s32 next) {
    cutscene_setPlacementTarget((s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, ch->headingDeg, next);
}

static void cutscene_moveAllPaths(s32 slot, float dx, float dy, float dz) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 c = 0; c < s->actorCount; c++) {
        for (s32 i = 0; i < s->pathCounts[c]; i++) {
            CutscenePathKey* k = &s->paths[c][i];
            k->x = (s16)(s32)(k->x + dx);
            k->y = (s16)(s32)(k->y + dy);
            k->z = (s16)(s32)(k->z + dz);
        }
    }
}

static void cutscene_placeByTranslation(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    const CutsceneActor* a = &s->actors[column];
    const CutscenePathKey* first = &s->paths[column][0];
    if (!p->targetGiven) {
        p->target[0] = first->x, p->target[1] = first->y, p->target[2] = first->z;
        p->targetHeading = 0.0f;
        p->targetGiven = 1;
    }
    float ref[3];
    if (a->refA == 0) {
        Character* ch = character_findById(a->refB);
        if (ch == nullptr) return;
        ref[0] = ch->posX, ref[1] = ch->posY, ref[2] = ch->posZ;
    } else if (a->refA == 1) {
        Prop* prop = prop_findById(a->refB);
        if (prop == nullptr) return;
        ref[0] = prop->position[0], ref[1] = prop->position[1], ref[2] = prop->position[2];
    } else {
        return;
    }
    cutscene_moveAllPaths(slot, ref[0] - first->x, ref[1] - first->y, ref[2] - first->z);
}

static void cutscene_placeByTurn(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    float anchorHeading = 0.0f;
    for (s32 i = 0; s->params[column] != nullptr && i < s->paramCounts[column]; i++) {
        if (s->params[column][i].channel == CUTSCENE_CH_HEADING) {
            anchorHeading = s->params[column][i].value;
            break;
        }
    }
    const CutscenePathKey first = s->paths[column][0];
    if (!p->targetGiven) {
        p->target[0] = first.x, p->target[1] = first.y, p->target[2] = first.z;
        p->targetHeading = anchorHeading;
        p->targetGiven = 1;
    }
    float d = p->targetHeading - anchorHeading;
    p->anchorTurn = d;
    float r = d / CUTSCENE_DEGREES;
    float cs = math_cosf(r), sn = math_sinf(r);
    float ax = first.x, ay = first.y, az = first.z;
    float tx = p->target[0], ty = p->target[1], tz = p->target[2];
    for (s32 c = 0; c < s->actorCount; c++) {
        for (s32 i = 0; i < s->pathCounts[c]; i++) {
            CutscenePathKey* k = &s->paths[c][i];
            float x = k->x - ax, z = k->z - az;
            k->x = (s16)(s32)(cs * x + sn * z + tx);
            k->z = (s16)(s32)(cs * z - sn * x + tz);
            k->y = (s16)(s32)(k->y - ay + ty);
        }
    }
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->params[c] == nullptr) continue;
        if (s->events[c] != nullptr && s->eventCounts[c] > CUTSCENE_HEAD_KEYS &&
            s->events[c][CUTSCENE_HEAD_KEYS].type == CUTSCENE_EVENT_SUBTITLE0)
            continue;
        for (s32 i = 0; i < s->paramCounts[c]; i++)
            if (s->params[c][i].channel == CUTSCENE_CH_HEADING) s->params[c][i].value += d;
    }
}

void cutscene_placeByAnchor(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->pathCounts[c] == 0) continue;
        s32 kind = s->actors[c].kind;
        if (kind == CUTSCENE_ACTOR_ANCHOR) {
            cutscene_placeByTranslation(c, slot);
            return;
        }
        if (kind == CUTSCENE_ACTOR_TURNING_ANCHOR) {
            cutscene_placeByTurn(c, slot);
            return;
        }
    }
}
