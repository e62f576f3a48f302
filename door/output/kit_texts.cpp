#include "door/output/kit_texts.h"

#include <string_view>

namespace quenlow::detail {
namespace {

KitTexts MakeTexts(const quenlow::DoorTexts& given) {
  static const quenlow::DoorTexts kOwn{};
  auto pick = [](const char* text, const char* own) { return Str255(text && *text ? text : own); };
  KitTexts t;
  t.timeUp = pick(given.timeUp, kOwn.timeUp);
  t.inactivity = pick(given.inactivity, kOwn.inactivity);
  t.sysopShell = pick(given.sysopShell, kOwn.sysopShell);
  t.chatTitle = pick(given.chatTitle, kOwn.chatTitle);
  t.chatTitle.truncate(kMaxChatTitle);
  t.chatEntered = pick(given.chatEntered, kOwn.chatEntered);
  t.chatEnded = pick(given.chatEnded, kOwn.chatEnded);
  t.pagePrompt = pick(given.pagePrompt, kOwn.pagePrompt);
  t.menuPrompt = pick(given.menuPrompt, kOwn.menuPrompt);
  return t;
}

KitTexts& Current() {
  static KitTexts texts = MakeTexts(quenlow::DoorTexts{});
  return texts;
}

}  // namespace

const KitTexts& Texts() {
  return Current();
}

void SetKitTexts(const quenlow::DoorTexts& texts) {
  Current() = MakeTexts(texts);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
