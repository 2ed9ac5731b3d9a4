// The character countdown: a status task (task kind 59) that only counts a
// word down while its character plays as a player, and ends when the
// character goes away or the status ends.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;
struct TimedTask;

enum : s32 {
    CHARCOUNTDOWN_TASK_KIND = 59,
    CHARCOUNTDOWN_UPDATE = 78,
    CHARCOUNTDOWN_MSG_STOP = 72,
    CHARCOUNTDOWN_LIFE = 300,
};

struct CountdownTaskData {
    Character* character;   // 0
    u8 id;                  // 4: the character's id byte
    u8 spare;               // 5
    s16 countdown;          // 6
};
static_assert(offsetof(CountdownTaskData, countdown) == 6);
static_assert(sizeof(CountdownTaskData) == 8);

void charcountdown_start(Character* ch);
void charcountdown_stop(Character* ch);
void charcountdown_update(TimedTask* task);
void charcountdown_onMessage(TimedTask* task, void* data, s32 message);
