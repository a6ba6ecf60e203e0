#pragma once
#include "core/MainMenu.h"

namespace till {

// The document side of the main menu's cash sale and cash return: what happens before the
// sales screen shows and after it closes.

// Clears the current document, sets its type, date and description, shows the description
// on the pole, takes the customer from the user's default cash account, draws the working
// number ("POS"/"POSTIL"), empties the working tables and writes the monitor row. False after
// its error dialog; the screen is not shown then.
bool ssl_BeginSale(TSaleStart kind);

// Empties the working tables and the current document again, thanks the customer on the
// pole, marks the monitor row complete and ends the last supervisor's rights.
void ssl_EndSale();

} // namespace till
