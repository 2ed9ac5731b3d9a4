#pragma once

struct TaskFakes {
    bool noGround = false;  // the ground searches find nothing
};
extern TaskFakes tfakes;
