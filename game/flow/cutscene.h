// The cutscene player: the cutscene file as loaded and converted, the two
// slots that play cutscenes, their tracks and paths, and the player-wide
// state that the events set and other modules read.
//
// A cutscene is a table of columns. Column c is an actor (camera, character,
// prop, scenery, free values or an anchor) with a path, a parameter list
// that drives 15 channels over time and an event list of timed keys. Time
// counts in frame ticks from the start of the cutscene.
#pragma once

#include <cstddef>

#include "game/frontend/bubble.h"
#include "port.h"

struct Character;
struct CharacterEffectLink;
struct ObjectHeader;
struct Prop;
struct SoundRequest;

enum : s32 {
    CUTSCENE_SLOTS = 2,
    CUTSCENE_MAX_LISTS = 30,     // columns and lists of a kind a slot can hold
    CUTSCENE_MAX_SPAWNED = 25,   // characters created for one cutscene
    CUTSCENE_MAX_HIDDEN = 30,    // props hidden for one cutscene
    CUTSCENE_LINK_SLOTS = 16,    // link slots per column
    CUTSCENE_LINK_EMPTY = 255,
    CUTSCENE_HEAD_KEYS = 4,      // an event list's head: start time, end time, cutscene end, spare
    CUTSCENE_CHANNELS = 15,
    CUTSCENE_STATE_FLOATS = 17,
    CUTSCENE_TABLE_POINTS = 101, // samples of a curved segment's arc length
    CUTSCENE_BUBBLES = 3,
    CUTSCENE_MAP_SHARED_CUTSCENES = 37,  // the map whose cutscenes every level can play
    CUTSCENE_NO_COLUMN = 255,
};

// Actor kinds.
enum : s32 {
    CUTSCENE_ACTOR_CAMERA = 1,
    CUTSCENE_ACTOR_CHARACTER = 2,
    CUTSCENE_ACTOR_PROP = 3,
    CUTSCENE_ACTOR_FREE = 4,
    CUTSCENE_ACTOR_SCENERY = 5,
    CUTSCENE_ACTOR_ANCHOR = 6,         // places the cutscene by translation
    CUTSCENE_ACTOR_TURNING_ANCHOR = 7, // by translation and rotation
};

// Event types (byte 0 of an event key).
enum : s32 {
    CUTSCENE_EVENT_TIME_MARK = 0,
    CUTSCENE_EVENT_FORM = 1,
    CUTSCENE_EVENT_ANIMATION = 2,
    CUTSCENE_EVENT_CAMERA_CUT = 3,
    CUTSCENE_EVENT_LIP = 4,
    CUTSCENE_EVENT_ACTION = 5,
    CUTSCENE_EVENT_SOUND = 6,
    CUTSCENE_EVENT_SUBTITLE0 = 7,
    CUTSCENE_EVENT_MUSIC = 8,
    CUTSCENE_EVENT_FACE_FRAME = 9,
    CUTSCENE_EVENT_TIMED_SOUND = 10,
    CUTSCENE_EVENT_DIALOGUE = 11,
    CUTSCENE_EVENT_EXPRESSION = 12,
    CUTSCENE_EVENT_ATTACHMENTS = 13,
    CUTSCENE_EVENT_SUBTITLE4 = 14,
    CUTSCENE_EVENT_SUBTITLE2 = 15,
    CUTSCENE_EVENT_SUBTITLE3 = 16,
    CUTSCENE_EVENT_LINK = 17,
    CUTSCENE_EVENT_SUBTITLE1 = 18,
};

// Type-5 opcodes that the player itself looks for.
enum : s32 {
    CUTSCENE_OP_FADE = 1,
    CUTSCENE_OP_UNSKIPPABLE = 14,
    CUTSCENE_OP_CHAIN = 30,
    CUTSCENE_OP_CHANGES_LEVEL = 68,
    CUTSCENE_OP_KEEP_PLAYER = 104,
    CUTSCENE_OP_START_TIME = 119,
};

// ---- The file ----

// One entry of the file's table: after loading, a pointer and a byte size
// (a list's element count is size / 8).
struct CutsceneEntry {
    u8* data;
    u32 size;
};
static_assert(sizeof(CutsceneEntry) == 8);

struct CutsceneHeader {
    u16 actorCount;  // A
    u16 paramLists;  // B
    u16 eventLists;  // C
    u16 textCount;   // D
};
static_assert(sizeof(CutsceneHeader) == 8);

struct CutscenePathKey {
    s16 x, y, z;
    s16 straight;  // 0: Catmull-Rom to the next point; else a straight segment
};
static_assert(sizeof(CutscenePathKey) == 8);

struct CutsceneActor {
    s16 kind;
    u8 refA;
    u8 refB;
    s16 offset;
    s16 spare;
};
static_assert(sizeof(CutsceneActor) == 8);
static_assert(offsetof(CutsceneActor, refA) == 2);
static_assert(offsetof(CutsceneActor, offset) == 4);

struct CutsceneParamKey {
    float value;
    u8 linear;   // 0: Catmull-Rom through the neighbouring keys
    u8 channel;  // 0 .. 14
    s16 time;
};
static_assert(sizeof(CutsceneParamKey) == 8);
static_assert(offsetof(CutsceneParamKey, channel) == 5);

struct CutsceneEventKey {
    u8 type;
    u8 delay;  // ticks to the next key
    s16 a1;
    u8 a2;
    u8 a3;
    s16 a4;
};
static_assert(sizeof(CutsceneEventKey) == 8);
static_assert(offsetof(CutsceneEventKey, a1) == 2);
static_assert(offsetof(CutsceneEventKey, a4) == 6);

// ---- The player's records ----

struct CutsceneQueueEntry {
    CutsceneEventKey* key;
    s32 time;
    u8 column;
    u8 spare;
    s16 index;  // the key's index in its list
};
static_assert(sizeof(CutsceneQueueEntry) == 12);

// A column's state, rewritten every frame by the tracks.
enum : s32 {
    CUTSCENE_F_X = 0,
    CUTSCENE_F_Y = 1,
    CUTSCENE_F_Z = 2,
    CUTSCENE_F_HEADING = 4,
    CUTSCENE_F_ALPHA = 13,
    CUTSCENE_F_LIFT = 14,
};
// The value of a float that no key set.
#define CUTSCENE_UNSET (-9999.0f)
struct CutsceneActorState {
    float f[CUTSCENE_STATE_FLOATS];
};
static_assert(sizeof(CutsceneActorState) == 68);

struct CutscenePathCache {
    float total;
    float* lengths;    // cumulative length at each point
    float coef[12];    // the current curved segment: constant, linear, square, cubic (x, y, z each)
    float* table;      // its arc-length table, CUTSCENE_TABLE_POINTS floats
    u8 segment;        // 255 none
    u8 pad[3];
};
static_assert(sizeof(CutscenePathCache) == 64);

// Per-slot switches set by events.
enum : s32 {
    CUTSCENE_SW_CULL = 0,           // 5/8: read by character culling and drawing
    CUTSCENE_SW_PROP_VIEWS = 1,     // 5/9: the props' per-view visibility (1 after a reset)
    CUTSCENE_SW_NORMAL_UPDATE = 2,  // 5/13: characters keep their normal update
    CUTSCENE_SW_KEEP_SPAWNED = 3,   // 5/18
    CUTSCENE_SW_PLAYER = 4,         // 5/19: read by player code
    CUTSCENE_SW_ANIMATION = 5,      // 5/21: read by the animation events and script hooks
    CUTSCENE_SW_DRAW = 6,           // 5/84: read by character drawing
    CUTSCENE_SWITCHES = 8,
};

struct CutsceneSlot {
    s32 time;
    s32 previousTime;  // -100 after a reset; -1 fires everything from time 0
    u8 eventsFired;
    u8 running;        // slot 1's; slot 0's is cutscene_running
    u8 number;         // slot 1's; slot 0's is cutscene_slotNumber
    u8 actorCount;
    CutsceneEntry* file;
    u16* pathCounts;
    u16* paramCounts;
    u16* eventCounts;
    CutscenePathKey* paths[CUTSCENE_MAX_LISTS];
    CutsceneParamKey* params[CUTSCENE_MAX_LISTS];
    CutsceneEventKey* events[CUTSCENE_MAX_LISTS];
    CutsceneActor* actors;
    u8** texts;
    u16 textCount;
    u16 pad;
    s32 endTime;
    CutsceneActorState* states;
    CutscenePathCache* caches;
    u8* links;  // CUTSCENE_LINK_SLOTS a column
    u8 spawnedCount;
    u8 spawned[CUTSCENE_MAX_SPAWNED];
    u8 hiddenCount;
    u8 hidden[CUTSCENE_MAX_HIDDEN];
    u8 switches[CUTSCENE_SWITCHES];
};

// The camera block posted to the player with each camera event.
struct CutsceneCameraBlock {
    s32 mode;  // 0 look at a point, 1 free angles
    s32 slot;
    float valueA;
    float override;
    s32 overrideDelay;
    float position[3];
    float target[3];
    float further[3];
};
static_assert(sizeof(CutsceneCameraBlock) == 56);

// A speech-bubble slot (56 bytes): the description its bubble reads (the
// page count is not 0 while the slot's bubble shows).
struct CutsceneBubble {
    u16 ownerPlus1;  // column + 1, 0 free
    u16 pad;
    BubbleDesc desc;
    SpeechBubble* bubble;
};
static_assert(offsetof(CutsceneBubble, desc) == 4);
static_assert(sizeof(CutsceneBubble) == 56);

// Player-wide state.
struct CutscenePlayer {
    u8 actorLock;          // 1 while a cutscene runs, except while the player drives its actors
    u8 skipState;          // 0 idle, 1 fading out, 2 skipping
    u8 skipCounter;        // ticks of the skip fade
    u8 skipRequest;        // one-shot skip request
    u16 startTime;
    u16 totalEvents;
    CutsceneQueueEntry* queue;
    u16 queueCount;
    u8 keepPlayer;         // start scan: leave the player where the cutscene left it
    u8 changesLevel;       // start scan
    u8 fadeInAtEnd;        // 5/89
    u8 noFadeInAfterSkip;  // 5/120
    u8 lastFadeOut;        // the last 5/1 fade was a fade-out; 255 after a reset
    u8 holdAtEnd;          // 0 off, 1 on, 2 holding
    u8 noRestoreEvent;     // 5/123
    u8 viewSwitch;         // 5/109
    u8 backdropA;          // 5/124
    u8 backdropB;          // 5/132
    u8 frontendSwitch;     // 5/133
    u8 bubbleStyle;        // 5/130
    u8 cameraColumn;       // 255: choose again
    u8 allSeen;
    u8 noCameraEvents;
    u8 endCountdown;
    u8 targetGiven;
    u8 lastMap;            // the map of the last cutscene started from idle
    float overrides[2];    // 5/106, 5/122; 999 unset
    s32 overrideDelay;
    s32 bubbleWord;        // 5/131
    s32 viewWords[3];      // the word before the clip values, then the clip values of 5/37 and 5/88
    s16 target[3];
    s16 nextTarget[3];
    float targetHeading;
    float nextTargetHeading;
    float anchorTurn;      // the heading turned by a kind-7 anchor
    CutsceneCameraBlock camera;
    CutsceneBubble bubbles[CUTSCENE_BUBBLES];
};

extern CutsceneSlot cutscene_slots[CUTSCENE_SLOTS];
extern CutscenePlayer cutscene_player;

// Slot 0's running byte and number are the game-wide ones that other modules read.
u8& cutscene_runningOf(s32 slot);
u8& cutscene_numberOf(s32 slot);

// ---- The file (cutscene_file.cpp) ----

// Loads cutscene `number` of `map` into the slot (null when missing).
CutsceneEntry* cutscene_load(s32 map, s32 number, s32 slot);
// Checks the file's header, actor table and texts against its size and its
// counts against the slot's arrays; 0 (and one log line) when the file
// cannot be played.
s32 cutscene_fileFits(const CutsceneEntry* file, u32 size, s32 entries, s32 number);
// Sets up the slot's lists from its file (allocating the per-cutscene arrays).
void cutscene_setUpLists(s32 slot);
s32 cutscene_computeEndTime(s32 slot);
// Frees the per-cutscene arrays, the queue and the file.
void cutscene_freeLists(s32 slot);
// Searches column's event list behind the key `after` (null: from the first
// event) for a key of `type` whose arguments match where asked; stores it in
// out and returns its time, or the slot's end time when none follows.
s32 cutscene_findEvent(CutsceneEventKey* after, s32 type, s32 column, CutsceneEventKey** out, s32 match1,
                       s32 value1, s32 match2, s32 value2, s32 match3, s32 value3, s32 slot);
// The time of the key `key` of column's list.
s32 cutscene_keyTime(s32 column, const CutsceneEventKey* key, s32 slot);
// The time from `now` to the next key like `key` (type, a1 and the asked
// a2/a3), the end time when none follows.
s32 cutscene_untilNext(const CutsceneEventKey* key, s32 column, s32 now, s32 slot, s32 matchA2 = 0,
                       s32 matchA3 = 0);

// ---- The player (cutscene_player.cpp) ----

void cutscene_start(s32 map, s32 number, s32 slot, s32 hookIndex, s32 hookArgument);
void cutscene_reset(s32 slot);
void cutscene_advanceTime(s32 slot);
void cutscene_fireEvents(s32 pass, s32 slot);
void cutscene_checkEnd(s32 slot);
void cutscene_finish(s32 skipped, s32 slot);
void cutscene_skip(s32 slot);
void cutscene_skipToEnd(s32 slot);
// 1 while the skip runs the remaining events.
extern u8 cutscene_skipping;

// ---- Tracks and paths (cutscene_tracks.cpp) ----

void cutscene_buildPathLengths(s32 column, s32 slot);
void cutscene_updateTracks(s32 slot);
void cutscene_pathPoint(s32 column, float* outX, float* outY, float* outZ, float progress, s32 slot);
void cutscene_pathHeading(s32 column, float* outHeading, s32 slot, float progress);
void cutscene_placeByAnchor(s32 slot);
void cutscene_setPlacementTarget(s32 x, s32 y, s32 z, float heading, s32 next);
void cutscene_setNextPlacementTarget(s32 x, s32 y, s32 z, float heading);
void cutscene_targetFromCharacter(Character* ch, s32 next);

// ---- Actors (cutscene_actors.cpp) ----

void cutscene_applyActors(s32 slot);
void cutscene_driveCharacter(Character* ch, s32 slot, s32 column);
void cutscene_updateActors();
void cutscene_prepareActors(s32 slot);
void cutscene_hideProps(s32 column, s32 slot);
void cutscene_driveAllCharacters(s32 slot);
void cutscene_restore(s32 slot);
void cutscene_returnPlayer(s32 slot);
void cutscene_restoreFaces(s32 slot);
void cutscene_freeSpawned(s32 slot);
// The character and prop of a column (null when the actor is of another kind
// or does not exist).
Character* cutscene_columnCharacter(s32 column, s32 slot);
Prop* cutscene_columnProp(s32 column, s32 slot);

// ---- Events (cutscene_events.cpp, cutscene_effects.cpp) ----

// What an interpreter is given about the event it runs.
struct CutsceneEvent {
    CutsceneEventKey* key;
    s32 column;
    s32 keyIndex;
    s32 time;
    s32 slot;
    Character* character;
    Prop* prop;
    float* position;
    s32 number;
};
void cutscene_dispatchEvent(CutsceneEventKey* key, s32 column, s32 keyIndex, s32 time, s32 slot);
s32 cutscene_runEventA(const CutsceneEvent* e);
s32 cutscene_runEventB(const CutsceneEvent* e);
s32 cutscene_runEventC(const CutsceneEvent* e, s32 skipping);
void cutscene_removeBubbles();
// The request callback of positional cutscene sounds, once a frame: the
// request's owner is its envelope. Moves the request with its column and
// sets this frame's volume; non-zero when the sound is to stop (its
// envelope is then freed).
s32 cutscene_soundEnvelope(SoundRequest* request, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                           s32* id);
// The fade colour of event 5/1 by argument 3: 0 black, 1 white, others black.
void cutscene_fadeColour(s32 index, u8 rgb[3]);

// ---- Queries (cutscene_queries.cpp) ----

void cutscene_updateActor(Character* ch, s32 slot, s32 column);
s32 cutscene_isActorInCutscene(Character* ch);
// Non-zero while a cutscene holds the scene sets of view v back. Which
// cutscene state holds them is not known: it never does here.
s32 cutscene_holdsScene(s32 v);
s32 cutscene_isPropInCutscene(s32 propIndex, s32 slot);
s32 cutscene_actorTargets(float* outA, float* outB, float* outC, float* outPoint, s32 characterSlot, s32 slot);
s32 cutscene_actorLookValues(float* outA, float* outB, s32 characterSlot, s32 slot);
void cutscene_markSeen(s32 map, s32 number);
s32 cutscene_isSeen(s32 map, s32 number);
// The slot's lists of characters made and props hidden for the cutscene
// (each holds an entry once).
void cutscene_clearSpawnedList(s32 slot);
void cutscene_clearHiddenList(s32 slot);
void cutscene_addSpawned(s32 characterSlot, s32 slot);
void cutscene_addHidden(s32 propId, s32 slot);
void cutscene_hideAllProps(s32 slot);
void cutscene_showHiddenProps(s32 slot);
void cutscene_prepareIfRunning(s32 slot);
// A class-4 or class-27 character's class handler with an argument.
void cutscene_runClassHook(Character* ch, s32 argument);
void cutscene_clearBubbleSlots();
void cutscene_fillLinkSlots(s32 slot);
s32 cutscene_countEvents(s32 slot);

// The timer that event 5/52 binds to each character effect of kind 13 (and of
// a group): object kind 38, ending the effect's link when its time runs out.
enum : s32 { CUTSCENE_EFFECT_TIMER_KIND = 38, CUTSCENE_TIMER_EFFECT_KIND = 13 };
struct CutsceneEffectTimer {
    u8 head[16];                  // 0: the object header
    s32 time;                     // 16: ticks left
    CharacterEffectLink* bound;   // 20
    u8 keepLink;                  // 24: set: the link is left as it is
    u8 pad25[3];
    float* stateA;                // 28: the column's state float 12
    float* stateB;                // 32: the column's state float 8
    u8 pad36[8];
};
static_assert(sizeof(CutsceneEffectTimer) == 44);
static_assert(offsetof(CutsceneEffectTimer, bound) == 20);
void cutscene_effectTimerUpdate(ObjectHeader* inst, ObjectHeader* next);
