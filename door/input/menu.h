// The light-bar menu (quenlow/screen.h: DoorMenuChoose): its layout, its moves on each key and
// its drawing, apart from the reading of keys so that each can be tried with any key.
#pragma once

#include "quenlow/input.h"
#include "quenlow/screen.h"

namespace quenlow::detail {
// Where a menu stands on the screen, as drawn: the place asked for, cut to the window.
struct MenuLayout {
  int x = 1;
  int y = 1;
  int width = 1;
  int rows = 1;  // at least 1, at most the item count
};
// The layout of menu (which has at least one item).
MenuLayout LayOutMenu(const DoorMenu& menu);

// The bar's item and the first item shown.
struct MenuState {
  int current = 0;
  int top = 0;
};
// menu's state at item start (cut to the items), the bar in view.
MenuState StartMenu(const DoorMenu& menu, const MenuLayout& layout, int start);

enum class MenuOutcome { kGoOn, kPicked, kLeft };
// What key does to the menu: the bar moved (kept in view), the item picked or the menu left.
MenuOutcome MenuKey(const DoorMenu& menu, const MenuLayout& layout, MenuState& state, DoorKey key);

// Draws every row shown, the bar on its item, then leaves the cursor at the bar's start and the
// colour as it was.
void DrawMenu(const DoorMenu& menu, const MenuLayout& layout, const MenuState& state);
// Draws what changed from before to after: the two rows, or every row when the view scrolled.
void RedrawMenu(const DoorMenu& menu, const MenuLayout& layout, const MenuState& before,
                const MenuState& after);
}  // namespace quenlow::detail
using namespace quenlow::detail;
