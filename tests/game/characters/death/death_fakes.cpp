// Recorders in place of some routines that the death code and the player's
// sub-behaviours call into other modules (this program links with
// --allow-multiple-definition, so these replace the real ones), and readers
// of the fades, view zooms and level changes the real routines leave.
#include "death_fakes.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"

std::vector<std::string> death_calls;
float death_planar[4];
CharacterBrain death_spareBrain;

void death_resetViews() {
    memset(fade_views, 0, sizeof fade_views);
    for (FadeView& f : fade_views) {
        f.duration = DEATH_NO_FADE;
        f.irisRate = -1.0f;
    }
    game_levelState = 0;
    game_entrance = 99;
}

std::string death_levelChange() {
    if (game_levelState != GAME_LEVEL_LOAD) return "";
    return "map " + std::to_string(game_nextMap) + (game_entrance != 99 ? " entry " + std::to_string(game_entrance) : "");
}

std::string death_fade(s32 v) {
    const FadeView& f = fade_views[v];
    if (f.duration == DEATH_NO_FADE) return "";
    return std::to_string(f.duration) + (f.direction ? " to black" : " from black");
}

std::string death_zoom(s32 v) {
    const FadeView& f = fade_views[v];
    if (f.irisRate < 0.0f) return "";
    return f.irisFollow ? "zoom" : "stopped";
}

void death_makeOpaque(s32 v) { fade_views[v].elapsed = fade_views[v].duration; }

static void note(const std::string& s) { death_calls.push_back(s); }
static std::string num(s32 v) { return std::to_string(v); }

void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blend, float, float) {
    ch->animId = (s16)animation;
    note("anim " + num(animation) + " opt " + num(hold) + " speed " + num((s32)std::lround(speed * 10)) + " blend " +
         num((s32)std::lround(blend * 10)));
}
void object_sendAboutToAll(void*, s32 number) { note("message " + num(number)); }
void player_init(u8*, s32 n, s32, s32 option) { note("player init " + num(n) + " start " + num(option)); }
void startPoint_placeCharacter(Character*, s32 index, s32) { note("place start " + num(index)); }
void character_dropCarried(Character*) { note("drop carried"); }
void crossquad_create(s16 x, s16 y, s16 z, float, s32) {
    note("cross quads " + num(x) + " " + num(y) + " " + num(z));
}
void character_startReactionPreset(Character* ch, s32 n) { note("reaction " + num(n) + " key " + num(ch->animKey)); }
void fx_startFlashCurve(s32 count, s32, s32, float) { note("flash " + num(count)); }
void character_free(Character* ch, s32 mode) {
    note(mode == CHARACTER_FREE_PLAIN ? "free plain" : "free killed");
    ch->classId = 0;
    ch->brain = nullptr;
}
// A respawn gets a new behaviour record, not cleared, so that the test sees
// which values are written into it.
s32 character_spawn(CharacterSpawnRecord*, s32 index, s32, s32, s32 slotPlus1) {
    note("spawn " + num(index) + " into " + num(slotPlus1));
    Character* ch = &characters[slotPlus1 - 1];
    memset(ch, 0, sizeof *ch);
    ch->classId = CHARACTER_CLASS_PLAYER;
    memset(&death_spareBrain, 0xA5, sizeof death_spareBrain);
    ch->brain = &death_spareBrain;
    return slotPlus1;
}
void modeObject_resetForCharacter(Character*) { note("mode object reset"); }
s32 character_playSound(s32 id, Character*) {
    note("sound " + num(id));
    return 0;
}
void collision_getPlanarDirection(const void*, const s16*, float* outX, float* outZ, s32, float* rawX, float* rawZ) {
    *outX = death_planar[0], *outZ = death_planar[1], *rawX = death_planar[2], *rawZ = death_planar[3];
}
void action_playSoundChannelB() { note("tilt sound"); }
// Every sound word resolves to its id (the chance and variant bits are the
// resolver's own tests' business); the last word asked for is kept.
u32 death_resolvedWord;
s32 character_resolveSoundId(Character*, u32* word, s32) {
    death_resolvedWord = *word;
    *word &= 0x7FFF;
    return 1;
}
