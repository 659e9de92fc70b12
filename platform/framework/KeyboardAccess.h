#pragma once

#include <QString>
#include <QStringList>

class QMenu;
class QMenuBar;

namespace fw {

// Each title with a mnemonic ('&' before a letter), in bar order: its first letter that no title
// before it took, else none. A '&' of the title itself is kept as text.
QStringList titlesWithMnemonics(const QStringList& titles);

// The desktop's keyboard access to a menu bar: F10 opens its first menu, Alt with a title's
// underlined letter opens that menu, Alt alone puts the bar in keyboard mode. The letters show
// underlined only while Alt is held. The titles are the bar's menus' titles, without mnemonics.
void giveKeyboardAccess(QMenuBar* bar, const QStringList& titles);
// Gives a menu of a bar with keyboard access a new title. The bar shows it, its mnemonic chosen
// among the others, one event-loop turn later; menuTitle() reads it at once.
void retitleMenu(QMenuBar* bar, QMenu* menu, const QString& title);
// Shows at once the titles last given with retitleMenu, their mnemonics chosen anew. Never while
// a key of the bar is being carried out.
void showMenuTitles(QMenuBar* bar);
// A menu's title as it reads, without a mnemonic: for a menu of a bar with keyboard access, the
// title last given to it even before the bar shows it; else the menu's own title.
QString menuTitle(const QMenu* menu);

// Whether Alt is held down now, as the keys that reached the program tell.
bool altHeld();

// Watches the program's windows for as long as it lives: when the window that had the keyboard
// closes or hides, the window left in front gets it back, also where no window manager hands
// it on. Alt's state is followed here too.
class KeyboardKeeper;
KeyboardKeeper* installKeyboardKeeper();
void removeKeyboardKeeper(KeyboardKeeper* keeper);

} // namespace fw
