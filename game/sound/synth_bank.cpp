// Relocation of the sound bank's records and the sequence table.
#include "game/sound/synth_bank.h"

#include "port_convert.h"

static inline u32 synth_fileAddress(const BankFile* file, u32 offset) { return synth_address(file) + offset; }

static void synth_relocateSounds(Instrument* inst, u32 reference, s32 count) {
    for (s32 i = 0; i < count; i++) inst->sounds[i] += reference;
}

void synth_bankSetup(BankFile* file, u32 sampleBase, u32 instrumentBase, u32 size) {
    (void)sampleBase;
    port_convert_sound_bank(file, size);
    if ((u16)file->tag != BANK_FILE_TAG) return;
    // A reference word keeps its ROM address in bits 8..31 in units of 8
    // bytes: adding (base << 5) with the low byte cleared moves it by base.
    u32 reference = (instrumentBase << 5) & ~0xFFu;
    for (s32 b = 0; b < file->bankCount; b++) {
        file->banks[b] = synth_fileAddress(file, file->banks[b]);
        Bank* bank = (Bank*)(uintptr_t)file->banks[b];
        if (bank->relocated) continue;
        bank->relocated = 1;
        if (bank->percussion != 0) {
            bank->percussion = synth_fileAddress(file, bank->percussion);
            Instrument* inst = (Instrument*)(uintptr_t)bank->percussion;
            if (!inst->relocated) {
                synth_relocateSounds(inst, reference, 1);
                inst->relocated = 1;
            }
        }
        if (bank->instrumentCount > 0 && bank->instruments[0] != 0) {
            bank->instruments[0] = synth_fileAddress(file, bank->instruments[0]);
            Instrument* inst = (Instrument*)(uintptr_t)bank->instruments[0];
            if (!inst->relocated) {
                inst->relocated = 1;
                synth_relocateSounds(inst, reference, inst->soundCount);
            }
        }
        for (s32 i = 1; i < bank->instrumentCount; i++)
            if (bank->instruments[i] != 0) bank->instruments[i] += reference;
    }
}

void synth_soundSetup(Sound* sound, u32 recordBase, u32 sampleBase) {
    // The flag keeps a record in use from a second set-up. A record fresh
    // from the ROM holds offsets whatever its flag byte says: trusting that
    // byte would leave them to be read as addresses.
    if (sound->relocated && synth_isRamPointer(synth_address(sound->envelope))) return;
    sound->envelope = (Envelope*)((uintptr_t)sound->envelope + recordBase);
    sound->keyMap = (KeyMap*)((uintptr_t)sound->keyMap + recordBase);
    sound->wave = (WaveTable*)((uintptr_t)sound->wave + recordBase);
    sound->relocated = 1;
    // The wave table's own flag is set but not tested: each sound record
    // that reaches here carries its own table.
    WaveTable* wave = sound->wave;
    wave->base += sampleBase;
    wave->relocated = 1;
    if (wave->loop != nullptr) wave->loop = (void*)((uintptr_t)wave->loop + recordBase);
    if (wave->kind == WAVE_ADPCM) {
        wave->book = (AdpcmBook*)((uintptr_t)wave->book + recordBase);
        wave->cleared = 0;
    }
}

void synth_sequenceTableSetup(SequenceTable* table, u32 romBase, u32 size) {
    port_convert_sequence_table(table, size);
    for (s32 i = 0; i < table->count; i++) table->entries[i].offset += romBase;
}
