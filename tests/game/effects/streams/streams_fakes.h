#pragma once

struct StreamsBox {
    float y;
    float height;
};
extern float streams_eye[3];
extern StreamsBox streams_box;
