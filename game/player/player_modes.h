// The camera modes: one bit of the player's modeMask picks the routine that
// places the eye each frame; the special views that take the whole frame
// before that; the automatic swim camera; and the per-frame state bits.
//
// The look state of the player's behaviour record (look, aim line and zoom
// values, the hold and ride flags the character code leaves for the camera)
// is kept one record a player in PlayerLook, beside the behaviour record; the
// look flag and the aim flag are the behaviour record's own bytes.
#pragma once

#include "game/characters/character.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "port_fpu.h"
#include "port.h"
#include "game/particles/pad_state.h"

// modeMask values: exactly one bit is set while a mode runs.
enum : u32 {
    CAMERA_WATCH = 0x2,
    CAMERA_BEHIND = 0x8,
    CAMERA_FIXED_POINT = 0x40,
    CAMERA_SWIM = 0x80,
    CAMERA_POINT = 0x400,
    CAMERA_FOLLOW_B = 0x800,
    CAMERA_CHASE = 0x100000,
    CAMERA_OVERVIEW = 0x200000,
    CAMERA_ORBIT = 0x800000,
};

// cameraFlags bits read by the camera modes.
enum : u32 {
    CAMF_C_TURNS = 0x2,             // the C buttons turn the camera
    CAMF_CU_CYCLES = 0x4,           // CU cycles the distance profiles
    CAMF_SNAP_BEHIND = 0x8,
    CAMF_KEEP_UNDER_CEILING = 0x10, // set: the ceiling does not limit the eye height
    CAMF_PITCH_PRESET = 0x80,
    CAMF_COMMAND_FIRST = 0x400,
    CAMF_NO_WALL_TEST = 0x1000,
    CAMF_SWIM_AUTO = 0x4000,
    CAMF_NO_EYE_COLLISION = 0x40000,
    CAMF_FAST_FOLLOW = 0x100000,
    CAMF_C_WATCH = 0x200000,
    CAMF_NO_FLOOR = 0x800000,
    CAMF_NO_AIM = 0x1000000,
    CAMF_COMMAND_AFTER = 0x8000000,
    CAMF_FLOOR_HEIGHT = 0x20000000,
    CAMF_POINT_FAST = 0x40000000,
};

// stateFlags bits.
enum : u32 {
    PSTATE_UNDER_WATER = 0x1,
    PSTATE_FOLLOW_HEADING = 0x2,
    PSTATE_MOVED_BY_EVENT = 0x4,
    PSTATE_RIDING = 0x8,
    PSTATE_AIM_MODE = 0x10,
    PSTATE_HOLD = 0x40,
    PSTATE_MOVE_KIND_2 = 0x80,
    PSTATE_RAISED_50 = 0x100,
    PSTATE_RAISED_150 = 0x200,
    PSTATE_HIGH_EYE = 0x400,
    PSTATE_LOOK_135 = 0x800,
    PSTATE_SWIM_PROFILE = 0x1000,
};

enum : s32 {
    CAMERA_MODE_COUNT = 15,
    LOOK_ON = 2,          // the behaviour record's lookFlag while a first-person view runs
    DEATH_DEAD = 4,       // the behaviour record's death state of a dead character
    AIM_PHASE_NONE = 0,
    AIM_PHASE_ENTER = 1,
    AIM_PHASE_ACTIVE = 2,
    AIM_PHASE_LEAVE = 3,
};

constexpr float CAMERA_NO_OVERRIDE = 999.0f;
constexpr float CAMERA_NO_WATER = -10000.0f;

// The camera's part of a player's behaviour record: what the character code
// leaves for the camera and what the camera writes back for the character's
// aim and look.
struct PlayerLook {
    u8 padLook;
    u8 padAim;            // the aim flag is the behaviour record's aimFromView
    u8 aimPhase;          // the aim camera's phase, copied for the character code
    u8 stickMoved;        // the stick moved while no look ran
    u8 holdFlags[2];      // the character holds on (first, second)
    u8 rideFlag;
    u8 dismountFlag;
    u8 movementKind;      // 2: the camera's PSTATE_MOVE_KIND_2
    u8 busy[3];           // any set: no aiming
    u8 hangFlag;
    u8 holdState;         // the record's hold state: no aim entry
    u8 specialFlag;       // the character's view is its own (no eye collision, zoom allowed)
    u8 climbFlag;
    u8 riding;            // the character rides
    u8 zoomKind;          // the state whose zoom last started
    u8 pad[2];
    float speedValue;     // the movement speed value (taken as an integer)
    float turnValue;      // the character's stick turn
    float steering;       // the steering of a ridden character
    float aimStart[3];
    float aimEnd[3];
    float aimDirection[3];
    float lookYaw, lookPitch;
    float lookYawTarget, lookPitchTarget;
    float lookYawSpeed, lookPitchSpeed;
    float zoomFov;        // the zoom view's field of view
    float zoomTurn;       // the zoom turn of state 56 while CU is held
    float overrideEye[3];  // the eye taken with the behaviour record's cameraYawOverride
    float eye[3];         // the view's eye and target for the character code
    float target[3];
};
static_assert(sizeof(PlayerLook) == 136);

extern PlayerLook playerLooks[PLAYER_MAX];

static inline PlayerLook* player_look(const Player* p) { return &playerLooks[p->playerNumber & 3]; }
static inline bool player_hasLook(const Player* p) { return p->behaviour != nullptr; }
// The look flag of the player's behaviour record (a dummy byte without one).
static inline u8* player_lookFlag(const Player* p) {
    static u8 none;
    if (p->behaviour == nullptr) return &(none = 0);
    return &((CharacterBrain*)p->behaviour)->lookFlag;
}
// The aim flag of the player's behaviour record (a dummy byte without one).
static inline u8* player_aimFlag(const Player* p) {
    static u8 none;
    if (p->behaviour == nullptr) return &(none = 0);
    return &((CharacterBrain*)p->behaviour)->aimFromView;
}

// One row of the mode table: the mode's single bit, its number, its name
// and the routine that places the eye (null: the mode moves nothing itself).
struct CameraModeRow {
    u32 mask;
    s16 number;
    const char* name;
    void (*handler)(Player* player);
};
extern const CameraModeRow cameraModes[CAMERA_MODE_COUNT];

// The row whose mask equals `mask`, or null (no row, or more than one bit).
const CameraModeRow* player_modeRow(u32 mask);
void player_dispatchMode(Player* player);
// 1 when a special view owns the camera this frame (the rest of the frame's
// update is then skipped).
s32 player_updateSpecialView(Player* player);
void player_updateSwimMode(Player* player);
void player_updateStateFlags(Player* player);
s32 player_isDeepUnderWater(Player* player);

void player_followSwim(Player* player);
void player_followFromPoint(Player* player);
void player_orbit(Player* player);
// The orbit of CAMERA_ORBIT set up from the command's zone.
void player_setupOrbit(Player* player);
void player_holdView(Player* player);
void player_chaseView(Player* player);
void player_overviewView(Player* player);

// Small helpers of the camera code.
static inline bool player_modeIs(const Player* p, u32 mask) { return p->modeMask[0] == mask; }
static inline u16 player_held(const Player* p) { return p->input != nullptr ? p->input[0] : 0; }
static inline s8 player_stickX(const Player* p) { return p->input != nullptr ? ((const s8*)p->input)[2] : 0; }
static inline s8 player_stickY(const Player* p) { return p->input != nullptr ? ((const s8*)p->input)[3] : 0; }
static inline void player_clearButtons(Player* p, u16 bits) {
    p->newButtons &= (u16)~bits;
    if (p->input != nullptr) p->input[0] &= (u16)~bits;
}
static inline void player_setButtons(Player* p, u16 bits) {
    p->newButtons |= bits;
    if (p->input != nullptr) p->input[0] |= bits;
}
// No shared float clamp exists (math_clampInt holds whole numbers).
static inline float camera_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
static inline float camera_max(float a, float b) { return a > b ? a : b; }
static inline float camera_min(float a, float b) { return a < b ? a : b; }
