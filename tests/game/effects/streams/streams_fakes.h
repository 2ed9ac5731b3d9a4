/*
 * Shares the position that the stream tests' player_getPosition returns for every player.
 */
#pragma once

extern float streams_eye[3];
