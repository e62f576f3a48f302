// The door information record: the one record through which every unit of the door knows the
// caller, the call, the door's settings and its shared run-time flags. One instance, `door`,
// holds its initial values from program load on.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/str255.h"

struct TimeOn {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

struct DoorInfo {
  Str255 userName;   // the caller's full name
  Str255 firstName;  // userName up to its first space
  Str255 doorName;   // the door program's name, centred on the status bar
  Str255 userCity;
  Str255 userPhone;
  std::uint8_t ansiGraphics = 1;  // the caller's terminal takes ANSI sequences
  std::int16_t securityLevel = 0;
  std::int32_t baudRate = 0;      // 0: the door runs locally
  std::int16_t minutesLeft = 60;  // allowance counted from timeOn
  Str255 configField3;
  Str255 configField4;
  std::int32_t lockedBaud = 0;  // 0: the port runs at baudRate
  Str255 dropPath;              // ends in a backslash once the configuration is read
  Str255 userAlias;
  std::uint8_t errorCorrected = 0;
  std::int16_t nodeNumber = 1;
  std::int16_t irqOverride = 0;  // 0: the port's standard IRQ
  std::uint8_t portOpen = 0;
  std::int16_t ansiSavedRow = 1;
  std::int16_t ansiSavedCol = 1;
  Str255 ansiBuffer;              // the local emulator's escape sequence; its length is the state
  std::int16_t cursorShape = -1;  // -1: not read from the video BIOS yet
  std::uint8_t statusLineOn = 1;
  std::uint8_t statusHelp = 0;
  std::uint16_t videoSegment = 0xB800;
  std::uint8_t ctsFlow = 1;
  std::uint8_t xonXoffFlow = 1;
  // Written only by the receive interrupt handler, read afresh by the sender on every test.
  std::atomic<std::uint8_t> xoffReceived{0};
  std::uint8_t inChat = 0;
  std::int16_t irqOnSlave = 0;
  // Cleared at load with the rest of the program's uninitialised data.
  std::int16_t comPort = 0;  // 1..4 for COM1..COM4; 0 local
  TimeOn timeOn;
  std::int16_t multitasker = 0;
};

extern DoorInfo door;

// Puts every field back to its value at program load (tests start each case from there).
void ResetDoorInfo();
