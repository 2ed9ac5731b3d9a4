// The canned character effects: one small handler per preset in a table of
// fifteen, each passing its fixed values to the effect module's spawner.
#include "game/Effects/Blood/blood.h"
#include "game/characters/character_effect_presets.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/SourceTrail/sourcetrail.h"
#include "game/Effects/SparkStreak/sparkstreak.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/timed_task.h"
#include "game/objects/fxpresets.h"
#include "game/objects/impact_character.h"
#include "port_ram.h"

// Turns a preset number into one spawned effect for a character. character_spawnEffectPreset first
// refreshes the shared origin below from the character's previous position and the last impact
// point, then calls the table's handler for that number. Handlers take their position from the
// character, the origin or the parameter block, and pass fixed values to the effect spawners.
// Because the origin is shared, handlers that read it rely on having been entered through that
// function.
GAME_BSS2 EffectOrigin character_effectOrigin;
// Only read here, so it must already hold the wanted point when a preset is spawned; the
// dispatcher copies it into the origin's impact.
GAME_BSS2 float character_lastImpactPoint[3];
// Bit s stands for character slot s. Row 10 reads it and leaves it unchanged.
GAME_BSS2 u32 character_hitMask;

enum : s32 {
    PRESET_NO_OWNER = 255,
    PRESET_LIST_LEVEL = 1,
    PRESET_IMPACT_PLAIN = 0,  // impact kinds of rows 4 and 7
    PRESET_IMPACT_ROW7 = 1,
    PRESET_BURST_KIND_A = 1,  // ground burst kinds of rows 11 and 14
    PRESET_BURST_KIND_B = 2,
};

// The parameters pointer is never null when called through the dispatcher, which substitutes a
// block of zeros. Rows 9, 11 and 14 read it, the other rows ignore it.
typedef void (*PresetFn)(Character* ch, const s32* parameters);

// Row 0's blood spurt record (the effect module's spurt record layout).
enum : u32 {
    // Byte offsets into the raw record, which must stay in step with the layout the blood spawner
    // reads. Count, life and the last field are written as 16 bits, so the two bytes after each
    // stay zero.
    SPURT_COUNT = 0, SPURT_POSITION = 4, SPURT_LIFE = 16, SPURT_RADIUS = 20, SPURT_COLOUR_A = 24,
    SPURT_COLOUR_B = 28, SPURT_SPEED = 32, SPURT_UP_SPEED = 36, SPURT_ZERO = 48, SPURT_SIZE = 60,
    SPURT_SIZE_RANGE = 64, SPURT_GRAVITY = 68, SPURT_WORD72 = 72, SPURT_SPIN = 76, SPURT_SPIN_RANGE = 80,
    SPURT_BURST = 84, SPURT_LAST = 88, SPURT_RECORD_SIZE = 92,
};
// Row 6's light record.
enum : u32 {
    // The extra block is the record's tail: offset 20 plus 16 bytes gives the record size of 36.
    LIGHT_WORD = 0, LIGHT_BYTE4 = 4, LIGHT_POSITION = 8, LIGHT_EXTRA = 20, LIGHT_EXTRA_SIZE = 16,
    LIGHT_RECORD_SIZE = 36, LIGHT_LIFT = 50,
};
// Row 9's task data: the character, its id and the two parameter words.
struct PresetTaskData {
    Character* character;
    u8 id;
    u8 pad[3];
    s32 parameters[2];
};
// Holds only with 4-byte pointers: 4 for the character, 1 for the id, 3 of padding and 8 for the
// parameters. A wider pointer stops the build here.
static_assert(sizeof(PresetTaskData) == 16);

// These helpers copy bytes, so a float keeps its bit pattern and no typed pointer into the byte
// buffer is needed. They check no bounds: the offset plus the value's size must fit in the record.
static void put32(u8* record, u32 at, u32 v) { memcpy(record + at, &v, 4); }
static void putF(u8* record, u32 at, float v) { memcpy(record + at, &v, 4); }
static void put16(u8* record, u32 at, s16 v) { memcpy(record + at, &v, 2); }

static void preset_bloodSpurt(Character* ch, const s32*) {
    // The zero fill matters because bytes 40 to 47 are never written below. The alignment lets the
    // buffer be passed as a record of 4-byte fields.
    alignas(4) u8 r[SPURT_RECORD_SIZE] = {};
    put16(r, SPURT_COUNT, 3);
    putF(r, SPURT_POSITION, ch->posX);
    putF(r, SPURT_POSITION + 4, ch->posY);
    putF(r, SPURT_POSITION + 8, ch->posZ);
    put16(r, SPURT_LIFE, 90);
    putF(r, SPURT_RADIUS, 151.5f);
    put32(r, SPURT_COLOUR_A, 0x00FF0000);
    put32(r, SPURT_COLOUR_B, 0x0028FFC0);
    putF(r, SPURT_SPEED, 15.1f);
    putF(r, SPURT_UP_SPEED, 25.2f);
    putF(r, SPURT_ZERO, 0.0f);
    putF(r, SPURT_ZERO + 4, 0.0f);
    putF(r, SPURT_ZERO + 8, 0.0f);
    putF(r, SPURT_SIZE, 0.388f);
    putF(r, SPURT_SIZE_RANGE, 0.243f);
    putF(r, SPURT_GRAVITY, -1.02f);
    put32(r, SPURT_WORD72, 0);
    putF(r, SPURT_SPIN, -4.0f);
    putF(r, SPURT_SPIN_RANGE, 8.0f);
    put32(r, SPURT_BURST, 0x00320000);
    put16(r, SPURT_LAST, 25);
    blood_spawnFromRecord((const BloodSpurtRecord*)r, 1, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

static void preset_effectA(Character* ch, const s32*) { fx_spawnCharacterEffectA(ch, PRESET_NO_OWNER, PRESET_LIST_LEVEL); }

static void preset_effectB(Character* ch, const s32*) {
    fx_spawnCharacterEffectB(ch, character_effectOrigin.previous, character_effectOrigin.impact, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

static void preset_effectC(Character* ch, const s32*) {
    fx_spawnCharacterEffectC(ch, character_effectOrigin.previous, character_effectOrigin.impact, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

// The effect is placed at the character's own position, while the direction comes from the shared
// origin. The direction is impact minus previous and is not normalised: previous (0, 10, 0) and
// impact (30, 10, 40) give (30, 0, 40), of length 50. Equal points give a zero vector.
static void preset_impact(Character* ch, s32 kind) {
    float at[3] = {ch->posX, ch->posY, ch->posZ};
    float dir[3];
    for (s32 i = 0; i < 3; i++) dir[i] = character_effectOrigin.impact[i] - character_effectOrigin.previous[i];
    impact_bulletHit(at, dir, nullptr, kind, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}
static void preset_impactPlain(Character* ch, const s32*) { preset_impact(ch, PRESET_IMPACT_PLAIN); }
static void preset_impactRow7(Character* ch, const s32*) { preset_impact(ch, PRESET_IMPACT_ROW7); }

static void preset_sparkSet(Character* ch, const s32*) {
    fx_spawnCharacterSparkSet(ch, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

static void preset_light(Character* ch, const s32*) {
    alignas(4) u8 r[LIGHT_RECORD_SIZE] = {};
    put32(r, LIGHT_WORD, 0x012C0F02);
    r[LIGHT_BYTE4] = 5;
    put32(r, LIGHT_POSITION, (u32)math_truncToInt(ch->posX));
    // The position is stored as integers, and the lift is added before conversion: a posY of 20 is
    // stored as 70.
    put32(r, LIGHT_POSITION + 4, (u32)math_truncToInt(ch->posY + (float)LIGHT_LIFT));
    put32(r, LIGHT_POSITION + 8, (u32)math_truncToInt(ch->posZ));
    // Offsets 20 to 32 are the four words of the extra block. They are written as literals, so
    // they must move along if LIGHT_EXTRA changes.
    put32(r, 20, 0);
    putF(r, 24, 80.0f);
    put32(r, 28, 0);
    putF(r, 32, 0.1021f);
    LightEffect* light = light_create(r, (const s32*)(r + LIGHT_POSITION), 0, 255, 255, 90, 255, 0, LIGHT_EXTRA_SIZE,
                                      PRESET_NO_OWNER, PRESET_LIST_LEVEL);
    // The extra block goes into the light's own data after creation, and its size must match the
    // size passed to light_create. With no light created, nothing is copied.
    if (light != nullptr) memcpy(lightEffect_data(light), r + LIGHT_EXTRA, LIGHT_EXTRA_SIZE);
}

static void preset_effectsDE(Character* ch, const s32*) {
    fx_spawnCharacterEffectD(ch, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
    fx_spawnCharacterEffectE(ch, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

enum : s32 {
    PRESET_TASK_TIMER = 10, PRESET_TASK_EXPIRY = 7, PRESET_TASK_UPDATE = 35, PRESET_TASK_NO_DRAW = -1,
    PRESET_TASK_FLAGS = 1, PRESET_TASK_KIND = 33,
};
static void preset_task(Character* ch, const s32* parameters) {
    TimedTask* task = task_create(PRESET_TASK_TIMER, PRESET_TASK_EXPIRY, PRESET_TASK_UPDATE, PRESET_TASK_NO_DRAW,
                                  PRESET_TASK_FLAGS, PRESET_TASK_KIND, sizeof(PresetTaskData), PRESET_NO_OWNER,
                                  PRESET_LIST_LEVEL);
    // Without a task the preset does nothing, and the caller is not told.
    if (task == nullptr) return;
    // Both parameter words are copied by value, so the caller's block need not outlive the call.
    // The character is kept as a pointer, not as a copy.
    PresetTaskData data = {ch, ch->id, {}, {parameters[0], parameters[1]}};
    memcpy(task->data, &data, sizeof data);
}

static void preset_bloodOnCaught(Character*, const s32*) {
    // The limit of 32 keeps the shift within the mask's width, since shifting a 32-bit value by 32
    // or more is undefined. The character passed in is ignored: a mask of 0x5 gives bursts on
    // slots 0 and 2, all with the same origin points, and a mask of 0 gives none.
    for (s32 s = 0; s < 32 && s < CHARACTER_SLOTS; s++) {
        if (!(character_hitMask & (1u << s))) continue;
        blood_spawnBurst(&characters[s], character_effectOrigin.previous, character_effectOrigin.impact, nullptr, PRESET_NO_OWNER,
                         PRESET_LIST_LEVEL);
    }
}

// The parameter block: word 0 the character the attack is aimed at (an
// address, 0 none), words 1 to 3 the point (float bits), word 4 the attack's
// parameter.
static void preset_groundBurst(Character* ch, const s32* p, s32 kind) {
    // Going through u32 first prevents sign extension should the address be widened. A zero word
    // becomes a null target.
    Character* target = (Character*)(uintptr_t)(u32)p[0];
    Vec3f at;
    // Words 1 to 3 are copied as bits because a numeric conversion would change them: 0x3F800000
    // must arrive as 1.0, not as 1065353216.0. With p[4] read below, the block needs at least five
    // words.
    memcpy(&at, p + 1, sizeof at);
    fx_spawnGroundBurst(ch, target, &at, kind, p[4], PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}
static void preset_groundBurstA(Character* ch, const s32* p) { preset_groundBurst(ch, p, PRESET_BURST_KIND_A); }
static void preset_groundBurstB(Character* ch, const s32* p) { preset_groundBurst(ch, p, PRESET_BURST_KIND_B); }

static void preset_particles14(Character* ch, const s32*) {
    struct {
        Character* character;
        u8 id;
    } record = {ch, ch->id};
    psys_createSet14(&record, 0, 8, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

static void preset_particles15(Character* ch, const s32*) {
    psys_createSet15(ch, nullptr, 1, PRESET_NO_OWNER, PRESET_LIST_LEVEL);
}

// The position in this table is the preset number callers pass, so reordering rows changes which
// effect they get. A row left out at the end would be a null pointer, and the dispatcher does not
// test for that.
static const PresetFn effectPresetTable[EFFECT_PRESETS] = {
    preset_bloodSpurt,     // 0
    preset_effectA,        // 1
    preset_effectB,        // 2
    preset_effectC,        // 3
    preset_impactPlain,    // 4
    preset_sparkSet,       // 5
    preset_light,          // 6
    preset_impactRow7,     // 7
    preset_effectsDE,      // 8
    preset_task,           // 9
    preset_bloodOnCaught,  // 10
    preset_groundBurstA,   // 11
    preset_particles14,    // 12
    preset_particles15,    // 13
    preset_groundBurstB,   // 14
};

void character_spawnEffectPreset(Character* ch, s32 index, const s32* parameters) {
    // An index outside the table returns before the shared origin is touched, so the points of the
    // preceding preset remain.
    if (index < 0 || index >= EFFECT_PRESETS) return;
    static const s32 noParameters[EFFECT_PRESET_PARAMETERS] = {};
    EffectOrigin& o = character_effectOrigin;
    o.previous[0] = ch->prevX;
    o.previous[1] = ch->prevY;
    o.previous[2] = ch->prevZ;
    // The origin must be complete before the handler runs, as rows 2, 3, 4, 7 and 10 read it at
    // once.
    memcpy(o.impact, character_lastImpactPoint, sizeof o.impact);
    // With no parameters given, the ground burst rows see a null target, the point (0, 0, 0) and a
    // parameter of 0.
    effectPresetTable[index](ch, parameters != nullptr ? parameters : noParameters);
}
