// The door information record: the one record through which every unit of the door knows the
// caller, the call, the door's settings and its shared run-time flags. One instance, `door`,
// holds its initial values from program load on; the drop file fills it during start-up, before
// the door's own code runs. A door reads it freely; the fields marked "the door layer's" are
// its working state, not to be written by a door program.
#pragma once

#include <quenlow/str255.h>

#include <atomic>
#include <cstdint>

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

// A time of day, to the second (the moment the caller entered the door).
struct TimeOn {
  std::uint16_t hour = 0;    // 0..23
  std::uint16_t minute = 0;  // 0..59
  std::uint16_t second = 0;  // 0..59
};

// What the door knows of the caller, the call and its own settings: one instance, `door`.
struct DoorInfo {
  Str255 userName;                  // the caller's full name, as the drop file gives it
  Str255 firstName;                 // userName up to its first space
  Str255 doorName;                  // the door program's name, centred on the status bar
  Str255 userCity;                  // the caller's city (empty when the drop file has none)
  Str255 userPhone;                 // the caller's phone number (empty when the drop file has none)
  std::uint8_t ansiGraphics = 1;    // the caller's terminal takes ANSI sequences
  std::int16_t securityLevel = 0;   // the caller's security level on the BBS
  std::int32_t baudRate = 0;        // 0: the door runs locally
  std::int16_t minutesLeft = 60;    // allowance counted from timeOn
  Str255 configField3;              // the configuration file's third line, free for the door
  Str255 configField4;              // the configuration file's fourth line, free for the door
  std::int32_t lockedBaud = 0;      // 0: the port runs at baudRate
  Str255 dropPath;                  // ends in a backslash once the configuration is read
  Str255 userAlias;                 // the caller's handle (userName when the BBS has none)
  std::uint8_t errorCorrected = 0;  // the caller's modem link is error-correcting
  std::int16_t nodeNumber = 1;      // the BBS node of this call
  std::int16_t irqOverride = 0;     // 0: the port's standard IRQ
  std::uint8_t portOpen = 0;        // the door layer's: the serial port is open
  std::int16_t ansiSavedRow = 1;    // the door layer's: the local screen's saved cursor row
  std::int16_t ansiSavedCol = 1;    // the door layer's: the local screen's saved cursor column
  Str255 ansiBuffer;                // the door layer's: the local emulator's escape sequence so far
  std::int16_t cursorShape = -1;    // the door layer's: -1 until read from the video BIOS
  std::uint8_t statusLineOn = 1;    // the status bar is shown on the sysop's screen
  std::uint8_t statusHelp = 0;      // the status bar shows the sysop's keys instead of the call
  std::uint16_t videoSegment = 0xB800;  // the door layer's: the text screen's segment
  std::uint8_t ctsFlow = 1;             // the modem's CTS holds sending
  std::uint8_t xonXoffFlow = 1;         // the caller's XOFF holds sending
  // The door layer's: written only by the receive interrupt handler, read afresh by the sender.
  std::atomic<std::uint8_t> xoffReceived{0};
  std::uint8_t inChat = 0;       // the sysop is chatting with the caller
  std::int16_t irqOnSlave = 0;   // the door layer's: the port's IRQ is on the second PIC
  std::int16_t comPort = 0;      // 1..4 for COM1..COM4; 0 local
  TimeOn timeOn;                 // when the caller entered the door (set during start-up)
  std::int16_t multitasker = 0;  // the door layer's: the multitasker found (idle calls)
};

// The one record of the running door.
extern DoorInfo door;

#pragma GCC visibility pop
