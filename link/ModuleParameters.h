#pragma once

#include <cstdint>

// The evaluation module's vocabulary: its command codes and the parameter
// numbers of motor 0 that the tool reads and writes. Named here once; the
// exchange, the field table, the status poll, the motion commands and the
// simulated module all use these names.

// Command codes.
inline constexpr std::uint8_t kCmdRotate = 1;
inline constexpr std::uint8_t kCmdStop = 3;
inline constexpr std::uint8_t kCmdMove = 4;
inline constexpr std::uint8_t kCmdSetParameter = 5;
inline constexpr std::uint8_t kCmdGetParameter = 6;
inline constexpr std::uint8_t kCmdDriverStage = 64;

// Type byte of the move command.
inline constexpr std::uint8_t kMoveAbsolute = 0;
inline constexpr std::uint8_t kMoveRelative = 1;

// Value of the driver stage command.
inline constexpr std::int32_t kDriverStageOff = 0;
inline constexpr std::int32_t kDriverStageOn = 1;

// Motion parameters.
inline constexpr std::uint8_t kParMaxVelocity = 4;
inline constexpr std::uint8_t kParAcceleration = 5;
inline constexpr std::uint8_t kParStopOnStall = 181;

// Register fields. The constant off-time chopper mode reuses 164 (fast decay
// mode and bit 3 of the fast decay time), 165 (sine wave offset) and 166
// (fast decay time bits 2..0).
inline constexpr std::uint8_t kParCurrentScale = 6;
inline constexpr std::uint8_t kParMicroStepRes = 140;
inline constexpr std::uint8_t kParIntpol = 160;
inline constexpr std::uint8_t kParDoubleEdge = 161;
inline constexpr std::uint8_t kParBlankTime = 162;
inline constexpr std::uint8_t kParChopperMode = 163;
inline constexpr std::uint8_t kParHysteresisDecrement = 164;
inline constexpr std::uint8_t kParHysteresisEnd = 165;
inline constexpr std::uint8_t kParHysteresisStart = 166;
inline constexpr std::uint8_t kParOffTime = 167;
inline constexpr std::uint8_t kParAtIMin = 168;
inline constexpr std::uint8_t kParAtDown = 169;
inline constexpr std::uint8_t kParAtMax = 170;
inline constexpr std::uint8_t kParAtUp = 171;
inline constexpr std::uint8_t kParAtMin = 172;
inline constexpr std::uint8_t kParLwFilter = 173;
inline constexpr std::uint8_t kParLwThreshold = 174;
inline constexpr std::uint8_t kParSlopeHigh = 175;
inline constexpr std::uint8_t kParSlopeLow = 176;
inline constexpr std::uint8_t kParDisableS2G = 177;
inline constexpr std::uint8_t kParS2GTimer = 178;
inline constexpr std::uint8_t kParVSense = 179;
inline constexpr std::uint8_t kParStepDirOff = 183;
inline constexpr std::uint8_t kParRandomOffTime = 184;
inline constexpr std::uint8_t kParTestMode = 185;
inline constexpr std::uint8_t kParFastDecayMode = kParHysteresisDecrement;
inline constexpr std::uint8_t kParSineWaveOffset = kParHysteresisEnd;
inline constexpr std::uint8_t kParFastDecayTime = kParHysteresisStart;

// Status, read by the poll.
inline constexpr std::uint8_t kParAmpTrim = 180;
inline constexpr std::uint8_t kParMicroStep = 182;
inline constexpr std::uint8_t kParLoadWatch = 206;
inline constexpr std::uint8_t kParLwTstPin = 207;
inline constexpr std::uint8_t kParFlags = 208;
