// The cash display: a spinning cash model above a character with a floating
// "$ %d" amount (a text box of draw style 3 and message style 1) that
// follows the character and fades out. The amount is the first player's cash
// scaled by the state of task 131. Two small effect calls of the prop
// behaviours live here too.
#pragma once

#include <cstddef>

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/TextBox/textbox.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct Prop;

enum : s32 {
    MONEYFX_TEXT_ID = 99,
    MONEYFX_TEXT_STYLE = 3,
    MONEYFX_MESSAGE_STYLE = 1,
    MONEYFX_CHECK_HOOK = 3,    // model-effect check row: the placing
    MONEYFX_DRAW_HOOK = 1,     // model-effect pre-draw row: the segments
    MONEYFX_CASH_STAT = 6,
    MONEYFX_SCALE_TASK = 131,
};

// The text box's data block.
struct CashLabel {
    Character* character;  // 0
    u8 id;                 // 4: the character's id at creation
    u8 pad5[3];
    s32 amount;            // 8
    s16 fadeStart;         // 12: below it alpha = timer x fadeRate (not below 0)
    s16 fadeRate;          // 14
};
static_assert(offsetof(CashLabel, amount) == 8);
static_assert(offsetof(CashLabel, fadeStart) == 12);
static_assert(sizeof(CashLabel) == 16);

// The first player's cash by the state of task 131 (none or 255: 0).
s32 moneyfx_amount();
void moneyfx_create(Character* ch, s32 ownerTag, s32 list, s32 spare, float scale);
s32 moneyfx_drawText(TimedTask* task, TextBox* box);
void moneyfx_onMessage(TimedTask* task, void* data, s32 number);
s32 moneyfx_updateModel(ModelEffect* e);
DisplayListCommand* moneyfx_bindSegments(DisplayListCommand* gfx, ModelEffect* e, s32 view, u8* syncPending,
                                         s32* draw);

// Command 120 case 4 of the characters' messages: the model-effect burst,
// the joint-pair emitter and the cash display on the character.
void character_burstsAndMoney(Character* ch);

// Prop effect calls. The first hands its subject on as the character whose
// sparkles it shows.
void propfx_burstOnMaps50And51(Character* subject);
void propfx_splashBurst(const Prop* prop, const Character* ch);
