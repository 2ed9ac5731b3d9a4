// The call trace: one line for every call of the game's sensitive functions
// (collision queries, the random-number generator, the condition scripts) in
// the frames PORT_CALLTRACE names, written to "calltrace.txt" under PORT_OUT.
// Lines do not depend on where things lie in memory: heap pointers become
// block numbers, stack pointers "stk", long arrays a count and a hash.
//
// Every call site of a traced function goes through its wrapper, which costs
// one test outside the traced frames.
#pragma once

#include "port.h"

struct Task;
struct DisplayListCommand;
struct Character;
struct CollisionTri;
struct AnimationState;
struct JointRecord;
struct PoseAdjustment;

// Whether the current frame is traced; at a new frame, writes out what the
// last one left in the buffer.
bool port_calltrace_active();

// ---- The wrappers ----
s32 port_traced_point_query(s32 x, s32 z);  // collision_gatherGroundTris
s32 port_traced_node_list_query(s32 x, s32 z, s32 propCount, const u16* propIndexList);  // collision_gatherPropGroundTris
s32 port_traced_character_query(s32 x, s32 z);  // collision_gatherActorGroundTris
void port_traced_collision_759(Character* ch);  // collision_updateActorHitMesh
s32 port_traced_find_in_box(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2, s32 yLow,
                            s32 yHigh);  // collision_findPropsInBox
s32 port_traced_find_in_box_default(s32 x, s32 z, s32* countBOut, s32 skip);  // collision_findPropsAt
// collision_findPropsBelowAlt, logged as collision_findPropsBelow: the two
// forms search alike.
s32 port_traced_find_in_box_low(s32 x, s32 z, s32* countBOut, s32 yHigh);
void port_traced_decode_node_bits(s32 v);  // func_150A6760
s32 port_traced_cast_ray(float x, float y, float z, float dx, float dy, float dz, CollisionTri* triangleOut,
                         s16* verticesOut, float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut,
                         s32* propOut, u32* surfaceOut, float maxDistance);  // collision_castRayWorld
s32 port_traced_sweep_character(Character* ch, s32 recordContacts, float x, float y,
                                float z);  // collision_resolveMapWalls
s32 port_traced_sweep_character_contacts(Character* ch, s32 unused, float x, float y,
                                         float z);  // collision_findLedge
void port_traced_move_along_surface(float** matrixCursor, const float* rootMatrix, const AnimationState* state,
                                    const JointRecord* joints, s32 jointCount, const PoseAdjustment* adjustments,
                                    const u8* jointHooks, s32 yOffset);  // anim_buildBoneMatrices
s32 port_traced_decode_init(s32 symbols, s32 rows, u8* stream, const u8* table);  // func_150183D0
u32 port_traced_random_next();   // math_random
u32 port_traced_random_bits();   // math_randomAlt
float port_traced_random_float();
void port_traced_evaluate_protected(Task* record, u32 entry);  // script_runTask
void port_traced_node_list_apply(s32 count, const u16* indexList, s32 mode);  // collision_transformPropTris
DisplayListCommand* port_traced_build_visible_list(DisplayListCommand* displayList, DisplayListCommand* gfx,
                                                   void* frustum, s32 a, s32 b, s32 viewBit);  // gfx_copyLevelDlCulled

// ---- Tokens and fields of a line ----
void port_calltrace_int(s32 value);
void port_calltrace_code_address(u32 bits);  // "f%08x"
void port_calltrace_heap_handle(const void* pointer);
void port_calltrace_token(const char* token);
// " name=": the next token is the field's value.
void port_calltrace_separator(const char* name);
// " name", then tokens counted and hashed (written out too in full mode),
// closed by "=count#hash".
void port_calltrace_field_begin(const char* name);
void port_calltrace_field_end();
void port_calltrace_field_u16s(const char* name, const u16* values, u32 count);
void port_calltrace_field_i16s(const char* name, const s16* values, u32 count);
void port_calltrace_field_i32s(const char* name, const s32* values, u32 count);
void port_calltrace_field_code_addresses(const char* name, const u32* values, u32 count);
// One signed halfword at `offset` of every node of the level geometry's
// collision node tree, in the order a walk takes (first child, else the
// node after the subtree). A link that leads out of the node buffer ends the
// field there; nothing outside the buffer is read.
void port_calltrace_field_nodes(const char* name, u32 offset);
// How many node fields ended at a link out of the node buffer.
u32 port_calltrace_broken_node_links();

// Appends to the line being begun, else to the buffer (written out first
// when the text would not fit in it).
void port_calltrace_append(const char* text);
// Writes the buffer's first `length` bytes out (replacing the file when
// `truncate`) and empties it; a failed write is fatal.
void port_calltrace_flush(size_t length, int truncate);
void port_calltrace_end_frame();

// Tests: forget the setting, the buffer, the heap table and the file's state.
void port_calltrace_reset();
