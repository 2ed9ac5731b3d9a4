// The sound player on the synthesizer: a sound's volume and envelope
// through attack, decay and release; looping sounds; the voiced-sound limit
// and the retries; the state a caller's reference reads.
#include <cmath>

#include "game/sound/sound_effects.h"
#include "game/core/math_convert.h"
#include "sound_player_fixture.h"

using namespace sound_test;

namespace {

class SoundPlayerTest : public SoundPlayerArea {};

}  // namespace

TEST_F(SoundPlayerTest, ASoundGoesThroughAttackDecayAndReleaseAtItsVolume) {
    SoundState* ref = nullptr;
    SoundState* s = sndplayer_play(records.bank, 1, 32767, 64, 1.0f, 10, 0, &ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ref, s);
    EXPECT_EQ(sndplayer_getState(&ref), SOUND_LOADING);
    frames(1);  // loaded and started
    EXPECT_EQ(s->sound, records.sounds[0]);
    EXPECT_EQ(s->state, SOUND_PLAYING);
    EXPECT_EQ(s->priority, 64);
    EXPECT_EQ(s->flags, SOUND_FLAG_STARTED | SOUND_FLAG_VOICED);
    ASSERT_NE(s->voice.pvoice, nullptr);
    PhysicalVoice* pv = s->voice.pvoice;
    // Attack volume 127, sample volume 127, volume 32767, group 32767.
    EXPECT_EQ(pv->volume, 32766);
    EXPECT_EQ(pv->pan, 64);
    EXPECT_EQ(pv->wetGain & ~3, synth_panTable[127 - (10 + 2 * 8)] & ~3);  // the send with the key map's boost
    EXPECT_EQ(sndplayer_voiced, 1);
    // Decay after 100 ms to volume 100, then the stop after 50 ms and the
    // release over 100 ms: the state is free and the reference cleared.
    frames(3);
    EXPECT_EQ(s->sampleVolume, 100);
    EXPECT_EQ(s->state, SOUND_PLAYING);
    frames(5);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(sndplayer_getState(&ref), 0);
    EXPECT_EQ(sndplayer_voiced, 0);
    frames(1);
    EXPECT_EQ(synth->allocVoices.head, nullptr) << "its voice is given back";
}

// The voice's pitch: the key map's note against middle C (60) and its detune
// in cents, times the pitch asked for, and a pitch change while it plays.
TEST_F(SoundPlayerTest, ThePitchIsTheKeyMapsNoteAndDetuneTimesThePitchAsked) {
    KeyMap* k = records.sounds[2]->keyMap;
    k->baseKey = 72;
    k->detune = -50;
    const float base = std::pow(2.0f, 1150.0f / 1200.0f);
    SoundState* ref = nullptr;
    sndplayer_play(records.bank, 3, 32767, 64, 0.5f, 0, 0, &ref);
    frames(1);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(ref->voice.pvoice, nullptr);
    EXPECT_NEAR(ref->basePitch, base, 1e-3);
    EXPECT_NEAR(ref->voice.pvoice->pitch, 0.5f * base, 1e-3);
    sndplayer_setParam(ref, SOUND_EVENT_PITCH, math_floatBits(0.25f));
    frames(1);
    EXPECT_NEAR(ref->voice.pvoice->pitch, 0.25f * base, 1e-3);
}

// A sound stopped during its attack releases from there: the decay it had
// coming does not bring it back up.
TEST_F(SoundPlayerTest, ASoundStoppedDuringItsAttackReleasesWithoutItsDecay) {
    SoundState* ref = nullptr;
    SoundState* s = sndplayer_play(records.bank, 1, 32767, 64, 1.0f, 0, 0, &ref);
    frames(1);
    ASSERT_EQ(s->state, SOUND_PLAYING);
    sndplayer_stop(s);
    frames(3);  // past the end of the attack (100 ms), within the release (100 ms)
    EXPECT_EQ(s->state, SOUND_RELEASING);
    EXPECT_EQ(s->sampleVolume, 127);
    frames(3);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
}

// An envelope without an attack decays at once; one without a release ends
// the sound at its stop and gives its voice back.
TEST_F(SoundPlayerTest, ZeroAttackAndReleaseTimesActAtOnce) {
    records.envelopes[3]->attackTime = 0;
    records.envelopes[3]->decayTime = 1000000;
    records.envelopes[3]->releaseTime = 0;
    SoundState* ref = nullptr;
    SoundState* s = sndplayer_play(records.bank, 4, 32767, 64, 1.0f, 0, 0, &ref);
    frames(1);
    ASSERT_EQ(s->state, SOUND_PLAYING);
    EXPECT_EQ(s->sampleVolume, 100) << "decaying from the start";
    sndplayer_stop(s);
    frames(1);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(sndplayer_voiced, 0);
}

TEST_F(SoundPlayerTest, ALoopingSoundPlaysUntilStoppedAtPriority65) {
    SoundState* ref = nullptr;
    sndplayer_play(records.bank, 2, 20000, 64, 1.0f, 0, 0, &ref);
    frames(20);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->state, SOUND_PLAYING);
    EXPECT_EQ(ref->priority, 65);
    EXPECT_EQ(ref->voice.priority, 65);
    EXPECT_TRUE(ref->flags & SOUND_FLAG_LOOPING);
    SoundState* s = ref;
    sndplayer_stopLooping();
    frames(1);
    EXPECT_EQ(s->state, SOUND_RELEASING);
    frames(4);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
}

TEST_F(SoundPlayerTest, BeyondTheVoicedLimitASoundWaitsThenIsGivenUp) {
    std::vector<SoundState*> refs(21, nullptr);
    for (u32 i = 0; i < 20; i++) sndplayer_play(records.bank, 2, 20000, 64, 1.0f, 0, 0, &refs[i]);
    sndplayer_play(records.bank, 3, 20000, 64, 1.0f, 0, 0, &refs[20]);
    frames(1);
    EXPECT_EQ(sndplayer_voiced, 20);
    ASSERT_NE(refs[20], nullptr);
    EXPECT_EQ(refs[20]->state, SOUND_WAITING);
    frames(4);  // two retries of 33 ms, then it is freed
    EXPECT_EQ(refs[20], nullptr);
    EXPECT_EQ(sndplayer_voiced, 20);
    // Sound number 0 plays nothing; a null state is ignored.
    SoundState* none = (SoundState*)1;
    EXPECT_EQ(sndplayer_play(records.bank, 0, 1, 64, 1.0f, 0, 0, &none), nullptr);
    EXPECT_EQ(none, nullptr);
    sndplayer_stop(nullptr);
    EXPECT_EQ(sndplayer_getState(&none), 0);
}

TEST_F(SoundPlayerTest, AGroupVolumeChangeReachesItsPlayingSounds) {
    SoundState* ref = nullptr;
    sndplayer_play(records.bank, 2, 32767, 64, 1.0f, 0, 0, &ref);
    frames(1);
    ASSERT_NE(ref, nullptr);
    sndplayer_setGroupVolume(1, 16384);
    frames(1);
    // (127 x 127 x 32767 / 16129) x 16384 / 32767 - 1
    EXPECT_EQ(ref->voice.pvoice->volume, 16383);
    sndplayer_setParam(ref, SOUND_EVENT_PAN, 100);
    frames(1);
    EXPECT_EQ(ref->voice.pvoice->pan, 100);
}

TEST_F(SoundPlayerTest, ASoundNumberPastTheBanksSoundsPlaysNothing) {
    // The word after instrument 0's four entries names a record in RAM (as
    // the next record of a bank file may): sound 5 must not play it.
    Instrument* inst = (Instrument*)(uintptr_t)records.bank->instruments[0];
    inst->sounds[SOUNDS] = synth_address(records.sounds[0]);
    const s16 numbers[] = {SOUNDS + 1, 0x7FFF, -1, (s16)0x8000};
    for (s16 number : numbers) {
        SoundState* ref = (SoundState*)1;
        EXPECT_EQ(sndplayer_play(records.bank, number, 32767, 64, 1.0f, 0, 0, &ref), nullptr) << number;
        EXPECT_EQ(ref, nullptr) << number;
    }
    frames(2);
    EXPECT_EQ(sndplayer_active, nullptr);
    EXPECT_EQ(sndplayer_voiced, 0);
    // The last sound of the bank still plays.
    SoundState* ref = nullptr;
    ASSERT_NE(sndplayer_play(records.bank, SOUNDS, 32767, 64, 1.0f, 0, 0, &ref), nullptr);
    frames(1);
    EXPECT_EQ(ref->sound, records.sounds[SOUNDS - 1]);
}

// The game's stop of the class-1 sounds: every started sound, looping or not,
// is released.
TEST_F(SoundPlayerTest, StoppingClassOneReleasesEveryStartedSound) {
    SoundState* looping = nullptr;
    SoundState* plain = nullptr;
    sndplayer_play(records.bank, 2, 20000, 64, 1.0f, 0, 0, &looping);
    sndplayer_play(records.bank, 1, 20000, 64, 1.0f, 0, 0, &plain);
    frames(2);
    ASSERT_NE(looping, nullptr);
    ASSERT_NE(plain, nullptr);
    SoundState* a = looping;
    SoundState* b = plain;
    sound_stopAllClass();
    frames(1);
    EXPECT_EQ(a->state, SOUND_RELEASING);
    EXPECT_EQ(b->state, SOUND_RELEASING);
}
