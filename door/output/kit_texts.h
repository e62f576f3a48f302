// The texts the kit shows a caller (time up, inactivity, the sysop's shell, chat, the pager's
// prompt), as the door program set them (quenlow::DoorTexts) or the kit's own.
#pragma once

#include "quenlow/run.h"
#include "quenlow/str255.h"

namespace quenlow::detail {
// Copies of the texts in fixed storage, so the door's strings need not outlive the call.
struct KitTexts {
  Str255 timeUp;
  Str255 inactivity;
  Str255 sysopShell;
  Str255 chatTitle;  // at most kMaxChatTitle bytes: "[" title "]" fits the 80-column frame
  Str255 chatEntered;
  Str255 chatEnded;
  Str255 pagePrompt;
  Str255 menuPrompt;
};

inline constexpr std::size_t kMaxChatTitle = 78;

// The texts in force: the kit's own until SetKitTexts.
const KitTexts& Texts();
// Takes the door's texts; a null or empty one keeps the kit's own.
void SetKitTexts(const quenlow::DoorTexts& texts);
}  // namespace quenlow::detail
using namespace quenlow::detail;
