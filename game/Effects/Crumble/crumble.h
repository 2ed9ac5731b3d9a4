// Crumbling characters: the characters of kind 32 are made of pieces; they
// shed a chunk now and then and break apart when they die. The chunks are
// model particles that bounce on the ground until they rest.
#pragma once

#include "game/objects/partmodel.h"
#include "port.h"

struct Character;

enum : s32 {
    CRUMBLE_KIND = 32,
    CRUMBLE_KIND_NO_SHED = 140,
    CRUMBLE_CHUNK_CONTACT = 2,  // ground-contact row of chunk_contact
    CRUMBLE_CHUNK_MODEL = 1,
};

// Each does nothing unless the character is present (class word not 0) and
// of kind 32.
void crumble_shedChunk(Character* ch);
void crumble_shedChunkMaybe(Character* ch);
void crumble_burst(Character* ch);
void crumble_shatter(Character* ch);
// Ground-contact row 2: rest when slow, else bounce with the restitution.
s32 chunk_contact(ModelParticle* chunk, const s16* triangle, const float* before, float groundHeight);

// Two model-particle hooks: behaviour row 6 takes the particle's alpha from a
// source record (byte 47 of the record named by word 5 of the record that the
// particle's first extra word names); matrix row 3 draws the model with no
// transform of its own.
s32 modelfx_alphaFromSource(ModelParticle* p);
s32 modelfx_identityMatrix(FixedMatrix* destination, ModelParticle* p);

// The level blast of a scripted level event. Its two blast placements are
// the first two records of the level's placement block (the port's choice);
// a level with fewer has no blast.
enum : s32 {
    LEVELBLAST_PLACEMENT_A = 0,
    LEVELBLAST_PLACEMENT_B = 1,
};
void levelblast_start(s32 ownerTag, s32 list);
