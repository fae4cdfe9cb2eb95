// The menus and the toolbar of the desktop app as one table of actions: each row is
// an action's menu, name, text, shortcut, check style and command. The window builds
// them once from the table; tests find every action by its name.
#pragma once
#include <cstdint>
#include <span>

class QAction;
class ZelvoWindow;

enum class front_menu : uint8_t { file, control, view, help };
// How an action is checked: not at all, on and off, or one of a group (speed, brain
// mode, zoom), where choosing one unchecks the others.
enum class front_check : uint8_t { none, toggle, speed, brain, zoom };
// What a row makes: a command, a submenu opened at that place (its rows follow with
// the same submenu title), the recent files' menu, or the view toggle of a dock.
enum class front_row : uint8_t { command, recent, dock };

struct front_action {
  front_menu menu;
  const char* submenu;  // the submenu's title, or null for the menu itself
  const char* name;     // the action's object name
  const char* text;
  const char* keys;  // a portable key sequence, or "" for none
  front_check check;
  front_row row;
  bool separator_before;
  void (*run)(ZelvoWindow& window, bool checked);  // null for the recent menu and docks
};

// Every row, in menu order.
std::span<const front_action> front_actions();

// Builds the menu bar and the toolbar of `window` from the table.
void front_menus_build(ZelvoWindow& window);
