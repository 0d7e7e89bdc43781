// The scene's own state: the random generator, the swarm's table, the
// clockwork's camera of this frame, the logo's motion, the rim text and the
// title's colour. Each field says who writes it; resetSceneState() puts
// them all back to the values given here. The show state the layers read is
// in base/state.h.
#pragma once
#include <cstdint>

struct SwarmBlock {
    float x, y, z;          // centre in eye coordinates before the drift
    float axisX, axisY, axisZ; // spin axis, not normalised
    float phase;            // spin angle in degrees at showTime 0
    float r, g, b;          // base colour

    bool operator==(const SwarmBlock&) const = default;
};

constexpr int32_t swarmCount = 256;

struct SceneState {
    // The show's pseudo-random sequence (scene/random.cpp): one 32-bit word,
    // never reseeded; the swarm table and then the noise bars draw from it.
    uint32_t randomState = 0xD000D49Du;

    // The swarm (scene/swarm.cpp); the table and the block size are set once
    // by initScene.
    SwarmBlock swarmBlocks[swarmCount] = {};
    float blockHalfSize = 0.125f; // the setting; initScene makes it 0.5
    float swarmDrift = 0;         // z offset / 5 of the whole swarm in this frame

    // The clockwork's camera in this frame (drawClockwork), read later in the
    // frame by the rim text.
    float clockworkSway = 0;               // degrees
    float clockworkOffset[3] = {0, 0, 0};  // where the train sits in eye space
    float rimGearCenter[2] = {0, 0};       // gear 3's centre in the clockwork plane

    // The logo (scene/logo.cpp).
    int32_t curtainIndex = 0; // curtain column being opened, one more per step; never reset
    float logoDepth = 0;      // z of the logo plane in this frame

    // The rim text (scene/rim_text.cpp).
    int32_t rimTextSlot = 1;             // 0 and 1 alternate, 2 is the hidden text
    int32_t rimTextLength = 0;           // characters of rimTexts[rimTextSlot]
    float rimColor[3] = {0, 0, 0};       // front layer colour, easing down to the target
    float rimColorTarget[3] = {0, 0, 0}; // the slot's own colour
    bool hiddenTextOn = false;           // F2 (toggleHiddenText)

    float titleColor[3] = {1, 1, 1}; // colour of the title letter layer being drawn (scene/title.cpp)

    // Field by field; a reset makes the record equal to SceneState{}.
    bool operator==(const SceneState&) const = default;
};
extern SceneState scene;

// Puts scene back to the values above.
void resetSceneState();
