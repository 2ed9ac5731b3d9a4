// The cash display and two prop effect calls.
#include "game/objects/moneyfx.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_draw.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/text.h"
#include "game/levels/player_stats.h"
#include "game/objects/burst_family.h"
#include "game/objects/fxpresets.h"
#include "game/objects/impact_character.h"
#include "game/core/math_vec.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "game/objects/partmodel.h"
#include "game/player/player_camera.h"

// Shows a character's cash as a model with a floating "$" amount, and starts two particle effects
// for props. moneyfx_create builds the model and the text box with the same timer and stores the
// character, its id and the amount in the box's CashLabel. After that the model is placed and
// given its segments through its hooks, while the text is drawn from the label. The two parts
// share nothing but the character they follow, so each can exist without the other.
enum : s32 {
    MONEYFX_TIMER = 150,
    MONEYFX_MODEL = 165,
    MONEYFX_MODEL_VARIANT = 23,
    MONEYFX_LIFT = 120,
    MONEYFX_TEXT_LIFT = 265,
    MONEYFX_TEXT_FLAGS = 129,
    MONEYFX_SPRITE = 195,
    MONEYFX_SPRITE_SEGMENT = 6,  // and its palette in segment 7
    MONEYFX_TEXTURE_MODE = 3,
    MONEYFX_FADE_START = 8,
    MONEYFX_FADE_RATE = 31,
    // Task 131's state byte.
    CASH_STATE_BONUS = 254,
    CASH_STATE_NONE = 255,
    CASH_STATE_THIRD = 0,
    CASH_STATE_TWO_THIRDS = 1,
};

static const float MONEYFX_TURN = 25.0f;
static const float MONEYFX_SCALE = 0.551f;
// Only the text the box is created with; moneyfx_drawText prints label->amount instead.
static const u8 moneyfx_initialText[] = "500";

s32 moneyfx_amount() {
    const s32 amount = player_getStat(0, MONEYFX_CASH_STAT);
    const u8* state = (const u8*)task_getData(MONEYFX_SCALE_TASK);
    if (state == nullptr) return 0;
    switch (*state) {
    case CASH_STATE_BONUS: return amount + 100;
    case CASH_STATE_NONE: return 0;
    case CASH_STATE_THIRD: return amount / 3;
    // Multiplying before dividing loses less to truncation: cash of 500 gives 1000 / 3 = 333,
    // while 500 / 3 * 2 would give 332.
    case CASH_STATE_TWO_THIRDS: return 2 * amount / 3;
    // States 2 to 253 show the cash unscaled.
    default: return amount;
    }
}

static void moneyfx_createModel(Character* ch, s32 ownerTag, s32 list, float scale) {
    ModelEffectParams p;
    memset(&p, 0, sizeof p);
    p.flags = MODELFX_TIMED | MODELFX_LIGHTS | MODELFX_LIGHT_OPTION | MODELFX_FADE;
    p.updateHook = -1;
    p.checkHook = MONEYFX_CHECK_HOOK;
    p.preDrawHook = MONEYFX_DRAW_HOOK;
    p.postDrawHook = -1;
    p.timer = MONEYFX_TIMER;
    p.model = MONEYFX_MODEL;
    p.modelVariant = MONEYFX_MODEL_VARIANT;
    p.geometryClear = 0x220405;
    p.geometrySet = 0x40200;
    p.renderModeRow = 1;
    p.combinePreset = 56;
    p.renderModeB = 128;
    p.renderModeC = 32;
    p.envColourMode = 8;
    // Alpha starts at 255, so moneyfx_bindSegments picks the opaque table until the value drops.
    memset(p.colourA, 255, 4);
    memset(p.colourB, 255, 4);
    p.owner = ch;
    // Two separate tags: the record takes the character's id, while the caller's ownerTag goes to
    // modelfx_create.
    p.ownerTag = ch->id;
    p.lightMode = 1;
    p.fadeStart = MONEYFX_FADE_START;
    p.fadeRate = MONEYFX_FADE_RATE;
    modelfx_create(&p, 0, 0, 0, scale, 0, ownerTag, list);
}

// The amount is worked out once here, so cash gained later does not change the number on show. The
// model is made first and stays even when no text box can be created.
void moneyfx_create(Character* ch, s32 ownerTag, s32 list, s32, float scale) {
    moneyfx_createModel(ch, ownerTag, list, scale);
    TimedTask* t = textbox_create(MONEYFX_TEXT_ID, moneyfx_initialText, MONEYFX_TIMER, sizeof(CashLabel),
                                  MONEYFX_TEXT_STYLE, MONEYFX_MESSAGE_STYLE, ownerTag, list);
    if (t == nullptr) return;
    CashLabel* label = (CashLabel*)textbox_of(t)->styleState;
    label->character = ch;
    label->id = ch->id;
    label->amount = moneyfx_amount();
    label->fadeStart = MONEYFX_FADE_START;
    label->fadeRate = MONEYFX_FADE_RATE;
}

s32 moneyfx_drawText(TimedTask* task, TextBox* box) {
    const CashLabel* label = (const CashLabel*)box->styleState;
    Character* ch = label->character;
    // The id must still match the one stored at creation; otherwise the pointer may now lead to a
    // different character in the same place, and the amount would float over the wrong one.
    if (ch == nullptr || ch->classId == 0 || ch->id != label->id) return 0;
    s32 alpha = 255;
    // From 8 up the text is fully opaque; below that, a timer of 7 gives alpha 217 and a timer of
    // 1 gives 31. The floor at 0 covers a negative timer.
    if (task->timer < label->fadeStart) {
        alpha = task->timer * label->fadeRate;
        if (alpha < 0) alpha = 0;
    }
    text_setAnchor(ch, MONEYFX_TEXT_LIFT);
    text_setColour(50, 125, 28, alpha);
    text_setFlags(MONEYFX_TEXT_FLAGS);
    text_printf("$ %d", label->amount);
    return 1;
}

void moneyfx_onMessage(TimedTask* task, void* data, s32 number) {
    CashLabel* label = (CashLabel*)textbox_of(task)->styleState;
    // The link and the id are passed by address so that the handler can change them in the label
    // itself; moneyfx_drawText tests both before it draws.
    object_handleRefMessage(data, number, (void**)&label->character, &label->id, (ObjectHeader*)task);
}

// Turned to face the first player's camera, 120 above the character.
s32 moneyfx_updateModel(ModelEffect* e) {
    const Character* ch = (const Character*)e->p.owner;
    // Writes only the matrix of the current frame's parity and leaves the other frame's matrix
    // untouched.
    FloatMatrix* m = &e->matrix[game_frameParity & 1];
    mtx_rotationDegrees(m, 0.0f, player_getHeadingDegrees(0) + MONEYFX_TURN, 0.0f);
    // Only the 3x3 rotation part is scaled. The position goes in afterwards at full size, so the
    // scale cannot pull the model towards the world origin.
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m->m[r][c] *= MONEYFX_SCALE;
    m->m[3][0] = ch->posX;
    m->m[3][1] = ch->posY + (float)MONEYFX_LIFT;
    m->m[3][2] = ch->posZ;
    return 1;
}

// Segment 8 takes the opaque render-mode table when the model's alpha is
// full, else the translucent one; the cash sprite's image and palette go to
// segments 6 and 7.
DisplayListCommand* moneyfx_bindSegments(DisplayListCommand* gfx, ModelEffect* e, s32, u8*, s32* draw) {
    // Only exactly 255 counts as opaque; an alpha of 254 already needs the blending table.
    const s32 table = e->p.colourA[3] == 255 ? RENDER_TABLE_OPAQUE : RENDER_TABLE_TRANSLUCENT;
    // The offset 0x20 is segment 8 times 4 bytes. Each call returns the advanced list pointer,
    // which must be carried on to the next one.
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x060020), (u32)(uintptr_t)characterRenderModes[table]);
    gfx = partmodel_bindSpriteSegment(gfx, MONEYFX_SPRITE, MONEYFX_SPRITE_SEGMENT, MONEYFX_TEXTURE_MODE);
    *draw = 1;
    return gfx;
}

void character_burstsAndMoney(Character* ch) {
    burst_modelEffectsAtJoint(ch, OBJECT_NO_OWNER, 1);
    emitter41_presetForCharacter(ch);
    moneyfx_create(ch, OBJECT_NO_OWNER, 1, 0, 1.0f);
}

// ---- Prop effect calls ----

void propfx_burstOnMaps50And51(Character* subject) {
    if (game_currentMap == 50 || game_currentMap == 51) impact_characterSparkles(subject, 255, 1);
}

// The bursts start at the prop's position, but the ground they are given is the character's, so
// the two should be near each other.
void propfx_splashBurst(const Prop* prop, const Character* ch) {
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    const Vec3f at = {(float)prop->position[0], (float)prop->position[1], (float)prop->position[2]};

    const BurstCone splashCone = {0, 255, -43, 32};
    BurstPresetParams p;
    memset(&p, 0, sizeof p);
    p.position = at;
    p.scaleBMin = 2.49f, p.scaleBRange = 2.03f;
    p.scaleAMin = 0.608f, p.scaleARange = 0.257f;
    p.speedMin = 17.0f, p.speedRange = 3.5f;
    p.countMin = 3, p.countRange = 3;
    p.valueEMin = 3, p.valueERange = 2;
    p.lifeMin = 40, p.lifeRange = 20;
    p.shadeMin = 155, p.shadeRange = 100;
    p.preset = 9;
    p.chance = 0.4f;
    p.styleA = 16, p.styleB = 15, p.styleC = 0;
    burst_systemPresetsInCone(&splashCone, &p, &ground, 255, 1);

    const BurstCone dropCone = {0, 255, -64, 12};
    BurstSpriteParams s;
    memset(&s, 0, sizeof s);
    s.position = at;
    s.countMin = 15, s.countRange = 6;
    s.speedMin = 10.0f, s.speedRange = 6.0f;
    s.lifeMin = 60, s.lifeRange = 45;
    // Negative over the whole span: -1.506 + 0.814 is still -0.692.
    s.sizeAMin = -1.506f, s.sizeARange = 0.814f;
    s.shadeMin = 200, s.shadeRange = 55;
    s.sizeBMin = 44.0f, s.sizeBRange = 88.0f;
    s.picker = 9;
    s.chanceA = 1.0f;
    s.styleByte = 0;
    s.chanceB = 1.0f;
    burst_spriteParticlesInCone(&dropCone, &s, &ground, 255, 1);
}
