// Fades, per-view alphas, visibility and sizes of the characters.
//
// A character has one master alpha, faded by a mode (fadeMode) toward
// fadeTarget, and one alpha per view (channelAlpha), which follows the hidden
// bits 0-3 of channelMask by 50 a frame. Bits 4-7 of channelMask make the
// next change of that view's alpha immediate. While a player's hold counter
// runs (a camera cut), that player's view changes at once, and while any
// runs, master fades jump to their target.
#include "game/characters/character_fade.h"

#include "game/characters/character.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_find.h"
#include "game/characters/character_head.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_route.h"
#include "game/characters/character_slots.h"
#include "game/collision/collision_cull.h"
#include "game/core/view.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_sweep.h"
#include "game/core/math_convert.h"
#include "game/Effects/Impact/impact_hooks.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/player/player_setup.h"

// Steps the alphas of the characters, decides which of them count as visible, and derives their
// collision and body sizes from their scale. character_setFade records a request, and
// character_updateVisibility carries it forward on each call, fading and testing every searched
// slot before it extends visibility to partners. A completed fade-out frees the character inside
// character_updateFade, so code that runs after it must look at classId again. The size setters
// refresh the stored ratios whenever a size they depend on changes.
enum : s32 {
    VISIBILITY_VISIBLE = 1,        // bit 0 of Character::visibility
    HIDDEN_IN_ALL_VIEWS = 15,      // low four bits of hiddenInViews
    VISIBILITY_CULL_DISTANCE = 20000,
    PLAYER_NONE = 255,
};

static bool fade_anyHoldCounter() {
    for (u8 c : holdCounters)
        if (c != 0) return true;
    return false;
}

static void fade_setMaster(Character* ch, s32 mode, s32 value, s32 speed) {
    // Relies on the numeric order of the modes, so renumbering them changes which fade wins. An
    // equal mode is accepted and restarts the fade.
    if (mode < ch->fadeMode) return;  // a running fade-out is not overridden by a fade-in
    switch (mode) {
    case CHARACTER_FADE_SET:
        ch->alpha = ch->fadeTarget = (u8)value;
        ch->fadeMode = CHARACTER_FADE_NONE;
        break;
    case CHARACTER_FADE_TO:
        ch->fadeTarget = (u8)value;
        ch->fadeSpeed = (u8)speed;
        ch->fadeMode = CHARACTER_FADE_TO;
        break;
    case CHARACTER_FADE_IN:
        // Starts from nothing even if the character was already showing.
        ch->alpha = 0;
        ch->fadeTarget = 255;
        ch->fadeSpeed = CHARACTER_FADE_QUICK_STEP;
        ch->fadeMode = CHARACTER_FADE_IN;
        break;
    case CHARACTER_FADE_OUT_RESPAWN:
    case CHARACTER_FADE_OUT_KILLED:
        ch->fadeTarget = 0;
        // The two fade-outs differ in speed and in the reason character_updateFade later hands to
        // character_free, which it reads back from fadeMode.
        ch->fadeSpeed = mode == CHARACTER_FADE_OUT_RESPAWN ? CHARACTER_FADE_QUICK_STEP : CHARACTER_FADE_SLOW_STEP;
        ch->fadeMode = (u8)mode;
        break;
    default:
        break;
    }
    // The master alpha is shared by the views, so a cut in any one of them is enough. fadeMode
    // stays set, so a fade-out still frees the character at the next character_updateFade.
    if (fade_anyHoldCounter()) ch->alpha = ch->fadeTarget;
}

static void fade_setView(Character* ch, s32 mode, s32 view) {
    if (view < 0 || view >= CHARACTER_FADE_VIEWS) return;
    // View 2 uses 0x04 as its hidden bit and 0x40 as its immediate bit.
    u8 hidden = (u8)(1 << view), immediate = (u8)(0x10 << view);
    if (mode == CHARACTER_FADE_HIDE_IN_VIEW) ch->channelMask |= hidden;
    else if (mode == CHARACTER_FADE_SHOW_IN_VIEW) ch->channelMask &= (u8)~hidden;
    else ch->channelMask |= immediate;
    // The immediate bit serves once: the next hide or show of this view jumps to its end value and
    // uses it up.
    if (mode != CHARACTER_FADE_VIEW_IMMEDIATE && (ch->channelMask & immediate)) {
        ch->channelAlpha[view] = mode == CHARACTER_FADE_HIDE_IN_VIEW ? 0 : 255;
        ch->channelMask &= (u8)~immediate;
    }
    if (ch->renderMode != 0 || holdCounters[view] != 0) ch->channelAlpha[view] = mode == CHARACTER_FADE_SHOW_IN_VIEW ? 255 : 0;
}

void character_setFade(Character* ch, s32 mode, s32 value, s32 speed, s32 view) {
    // Master modes ignore the view; view modes ignore value and speed.
    if (mode < CHARACTER_FADE_MASTER_MODES) fade_setMaster(ch, mode, value, speed);
    else if (mode <= CHARACTER_FADE_VIEW_IMMEDIATE) fade_setView(ch, mode, view);
}

void character_updateFade(Character* ch) {
    for (s32 v = 0; v < CHARACTER_FADE_VIEWS; v++) {
        bool hold = holdCounters[v] != 0;
        s32 a = ch->channelAlpha[v];
        // Clamped before the value goes back into a byte, where it would wrap: a hidden view at
        // 120 goes to 70, 20 and then 0, and a shown one at 230 goes straight to 255.
        if (ch->channelMask & (1 << v)) a = hold || a < CHARACTER_FADE_VIEW_STEP ? 0 : a - CHARACTER_FADE_VIEW_STEP;
        else a = hold || a > 255 - CHARACTER_FADE_VIEW_STEP ? 255 : a + CHARACTER_FADE_VIEW_STEP;
        ch->channelAlpha[v] = (u8)a;
    }
    if (ch->fadeMode == CHARACTER_FADE_NONE) return;
    s32 a = ch->alpha, target = ch->fadeTarget;
    // The last step is cut short to land on the target, since the end of a fade is detected by
    // equality: 250 with speed 10 and target 255 gives 255, not 260.
    if (a < target) a = a + ch->fadeSpeed > target ? target : a + ch->fadeSpeed;
    else if (a > target) a = a - ch->fadeSpeed < target ? target : a - ch->fadeSpeed;
    ch->alpha = (u8)a;
    // The end is handled in the same call that reaches the target. Nothing may use the character
    // after the character_free calls below.
    if (a != target) return;
    if (ch->fadeMode == CHARACTER_FADE_OUT_KILLED) character_free(ch, CHARACTER_FREE_KILLED);
    else if (ch->fadeMode == CHARACTER_FADE_OUT_RESPAWN) character_free(ch, CHARACTER_FREE_RESPAWN);
    else ch->fadeMode = CHARACTER_FADE_NONE;
}

s32 character_getChannelAlpha(const Character* ch, s32 view) {
    s32 a = ch->alpha, c = ch->channelAlpha[view & (CHARACTER_FADE_VIEWS - 1)];
    // Full opacity needs its own case, because 255 * 255 / 256 gives only 254.
    if (a == 255 && c == 255) return 255;
    return a * c / 256;
}

// A player character within the route's territory radius of its first point.
static bool visibility_playerNearRoute(const Character* ch) {
    const SpawnRoute* route = character_spawnRoute(ch->spawnIndex, nullptr);
    if (route == nullptr || route->radius == 0) return false;
    // The radius is stored in units of eight: 100 reaches 800 world units.
    float r = (float)route->radius * 8.0f;
    for (s32 i = 0; i < playerCount; i++) {
        const Character* p = &characters[i];
        if (p->classId == 0) continue;
        float dx = p->posX - route->x, dz = p->posZ - route->z;
        // Comparing squares saves the root. Height is left out, so a player far above or below the
        // point still counts.
        if (dx * dx + dz * dz < r * r) return true;
    }
    return false;
}

s32 character_isVisible(Character* ch) {
    const CharacterSpawnRecord* rec = ch->spawnRecord;
    // Without a spawn record or view radius there is nothing to test against, and players are
    // exempt, so these count as visible.
    if (rec == nullptr || rec->viewRadius == 0 || ch->playerNumber != PLAYER_NONE) return 1;
    if (cutscene_running != 0 && cutscene_isActorInCutscene(ch)) return 1;
    bool anyAlpha = false;
    for (u8 a : ch->channelAlpha) anyAlpha |= a != 0;
    // Fully faded in all views outweighs the tests below, including a player near the route.
    if (!anyAlpha) return 0;
    // One view that does not hide the character is enough; the costlier sphere tests run only when
    // all four bits are set.
    if ((ch->hiddenInViews & HIDDEN_IN_ALL_VIEWS) != HIDDEN_IN_ALL_VIEWS) return 1;
    if (visibility_playerNearRoute(ch)) return 1;
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    // Lifts the test sphere from the character's position to its scaled centre; without kind data
    // it stays at posY.
    float centre = data != nullptr ? data->centreHeight * ch->scaleY : 0.0f;
    // playerCountMinusOne is itself a valid view, hence the inclusive bound. A view without a
    // record passes null in its place.
    for (s32 v = 0; v <= playerCountMinusOne && v < 4; v++)
        if (cull_sphereInView(view_views != nullptr && v < view_recordCount ? &view_views[v] : nullptr,
                              &view_cameraMatrices[v], ch->posX, ch->posY + centre, ch->posZ,
                              rec->viewRadius, rec->viewRadius, VISIBILITY_CULL_DISTANCE) != 0)
            return 1;
    return 0;
}

// One visible partner is enough. An id of 0 is an empty entry, and an id that finds no character
// is passed over.
static bool visibility_partnerSeen(const Character* ch) {
    for (u8 id : ch->visibleWith) {
        if (id == 0) continue;
        const Character* partner = character_findById(id);
        if (partner != nullptr && (partner->visibility & VISIBILITY_VISIBLE)) return true;
    }
    return false;
}

void character_updateVisibility() {
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0) continue;
        // Drops by one a call; until it reaches 0, fade_setView switches view alphas without
        // steps.
        if (ch->renderMode != 0) ch->renderMode--;
        // Comes before the visibility test, which reads the view alphas this call has just moved.
        character_updateFade(ch);
        if (ch->classId == 0) continue;  // freed at the end of its fade-out
        ch->visibility = (u8)((ch->visibility & ~VISIBILITY_VISIBLE) | (character_isVisible(ch) ? VISIBILITY_VISIBLE : 0));
    }
    // A separate pass, so that partners in later slots already have this call's result. Chains
    // resolve in slot order: if slot 5 becomes visible here, slot 9 naming it follows at once, but
    // slot 2 has already been passed.
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || (ch->visibility & VISIBILITY_VISIBLE)) continue;
        if (visibility_partnerSeen(ch)) ch->visibility |= VISIBILITY_VISIBLE;
    }
}

void character_updateRenderFlags(Character* ch) {
    // Clearing has to come first; after the two calls it would wipe any flag they set.
    ch->renderFlags = 0;
    character_setChainAnimFlags(ch);
    character_updateLookBlock(ch);
}

// a / b and b / a, both 0 when either is 0.
static void size_ratios(s32 a, s32 b, float* aPerB, float* bPerA) {
    // Keeps an empty size from dividing by zero.
    if (a == 0 || b == 0) {
        *aPerB = *bPerA = 0.0f;
        return;
    }
    *aPerB = (float)a / (float)b;
    *bPerA = (float)b / (float)a;
}

void character_updateCollisionRatios(Character* ch) {
    size_ratios(ch->radius, ch->height, &ch->radiusPerHeight, &ch->heightPerRadius);
}

void character_updateHitRatios(Character* ch) {
    size_ratios(ch->bodyRadius, ch->bodyHeight, &ch->bodySquash, &ch->bodyStretch);
}

void character_setScale(Character* ch, float scaleX, float scaleY) {
    ch->scaleX = scaleX;
    ch->scaleY = scaleY;
    // The scale is kept even without a kind; only the sizes are left as they were.
    if (ch->kind == KIND_NONE) return;
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    if (data == nullptr) return;
    const s16* size = data->baseSizes;
    // Sizes are worked out from the kind's base values, not the current ones, so repeated calls do
    // not build up rounding. Widths follow scaleX and heights scaleY, with the fraction dropped:
    // 45 at scale 0.5 gives 22.
    ch->bodyRadius = (s16)math_truncToInt(size[KIND_SIZE_BODY_RADIUS] * scaleX);
    ch->bodyHeight = (s16)math_truncToInt(size[KIND_SIZE_BODY_HEIGHT] * scaleY);
    ch->bodyCentreY = (s16)math_truncToInt(size[KIND_SIZE_BODY_CENTRE] * scaleY);
    ch->radius = (s16)math_truncToInt(size[KIND_SIZE_RADIUS] * scaleX);
    ch->height = (s16)math_truncToInt(size[KIND_SIZE_HEIGHT] * scaleY);
    ch->centreY = (s16)math_truncToInt(size[KIND_SIZE_CENTRE] * scaleY);
    // Both ratio updates read the truncated sizes, so they must follow the assignments above.
    character_updateHitRatios(ch);
    character_updateCollisionRatios(ch);
}

// Takes an unscaled radius: 40 at scaleX 1.5 is stored as 60. It lasts until character_setScale
// next rebuilds the sizes from the kind. The body radius used for the hit ratios is not touched.
void character_setCollisionRadius(Character* ch, float r) {
    ch->radius = (s16)math_truncToInt(r * ch->scaleX);
    character_updateCollisionRatios(ch);
}

void character_setCollisionHeight(Character* ch, float h) {
    ch->height = (s16)math_truncToInt(h * ch->scaleY);
    character_updateCollisionRatios(ch);
}

s32 character_addHealth(Character* ch, s32 n) {
    // 0 tells the caller that health was already full and nothing was added.
    if (ch->health >= CHARACTER_HEALTH_MAX) return 0;
    // Summed in s32 so that the cap is applied before the value is narrowed to a byte.
    s32 health = ch->health + n;
    ch->health = (u8)(health > CHARACTER_HEALTH_MAX ? CHARACTER_HEALTH_MAX : health);
    return 1;
}

void character_touchPlayers(Character* ch) {
    for (s32 slot = 0; slot < playerCount && slot < CHARACTER_SLOTS; slot++) {
        Character* player = &characters[slot];
        // Bit s of the mask stands for slot s, so only players bumped in this pass go on, and
        // never the character itself.
        if (player == ch || !(character_bumpedThisPass & (1u << slot))) continue;
        if (player->brain != nullptr && player->brain->fadeDeath != 0) continue;
        impact_onCharacterKind(ch, player, 1);
    }
}
