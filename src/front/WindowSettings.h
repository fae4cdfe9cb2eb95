// The settings the desktop app keeps between runs (QSettings): speed, weather, brain
// mode, zoom, window geometry and dock layout. The window writes them when it closes
// and main reads them back; the file dialogs' folder and the recent files keep their
// own keys (FileCommands, RecentFiles).
#pragma once

class ZelvoWindow;

void front_settings_save(const ZelvoWindow& window);
// What was kept, then a check that the window fits the screen it opens on.
void front_settings_restore(ZelvoWindow& window);
